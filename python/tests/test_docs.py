"""The user guide's generated observables catalogue stays what the library's
enumerations give, and the guide's links lead to files that exist."""
import json
import os
import pathlib
import re
import subprocess
import sys
import textwrap

import pytest

REPO = pathlib.Path(__file__).resolve().parents[2]
SCRIPT = REPO / "tools" / "docs" / "observables_catalogue.py"
CATALOGUE = REPO / "docs" / "observables.md"


def run_catalogue(build_dir, cwd, *args):
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(filter(None, [str(build_dir / "python"), env.get("PYTHONPATH")]))
    return subprocess.run([sys.executable, str(SCRIPT), *args], env=env, cwd=cwd, capture_output=True, text=True,
                          timeout=300)


def test_regenerating_the_catalogue_gives_the_committed_file(build_dir, tmp_path):
    done = run_catalogue(build_dir, tmp_path, "--check")
    assert done.returncode == 0, done.stderr[-5000:]


def test_a_stale_catalogue_is_found_and_a_missing_one_written(build_dir, tmp_path):
    stale = tmp_path / "stale.md"
    stale.write_text(CATALOGUE.read_text().replace("| `BR_BS_MUMU` |", "| `BR_BS_MUMU_OLD` |"))
    done = run_catalogue(build_dir, tmp_path, "--check", "--output", str(stale))
    assert done.returncode == 1 and "BR_BS_MUMU_OLD" in done.stderr
    fresh = tmp_path / "sub" / "fresh.md"
    assert run_catalogue(build_dir, tmp_path, "--output", str(fresh)).returncode == 0
    assert fresh.read_text() == CATALOGUE.read_text()


def test_the_catalogue_lists_every_observable_once_with_its_decay(build_dir, tmp_path):
    rows = [line for line in CATALOGUE.read_text().splitlines() if line.startswith("| `")]
    enumerators = [row.split("|")[1].strip().strip("`") for row in rows]
    # 531 members of common.Observables: TEST and the 530 of the 17 decays.
    assert len(enumerators) == len(set(enumerators)) == 531
    summary = {m.group(1): int(m.group(2)) for m in re.finditer(r"^\| \[(\w+)\]\(#\w+\) \| (\d+) \|",
                                                                CATALOGUE.read_text(), re.M)}
    assert len(summary) == 18 and sum(summary.values()) == 531
    # Six channels of 59 quantities and the two R - 1 ratios.
    assert summary["B__Kstar_l_l"] == 6 * 59 + 2


def test_every_relative_link_of_the_guide_names_a_file_of_the_repository():
    pages = [REPO / "README.md", *sorted((REPO / "docs").glob("*.md"))]
    for page in pages:
        for target in re.findall(r"\]\(([^)#\s]+)(?:#[^)]*)?\)", page.read_text()):
            if re.match(r"[a-z]+:", target):
                continue
            assert (page.parent / target).exists(), (page.name, target)


def own_text(doc):
    """A docstring less pybind11's generated signature lines (a property's
    getter has one without a name)."""
    lines = [line for line in (doc or "").splitlines() if line.strip()]
    return [line for line in lines
            if not re.match(r"^\s*(\d+\. )?(\w+)?\(.*\)( -> .*)?$", line) and line.strip() != "Overloaded function."]


def test_every_class_a_script_meets_says_what_it_is():
    import inspect
    import pytolvarin

    undocumented = []

    def walk(module):
        for name, value in vars(module).items():
            if name.startswith("_"):
                continue
            if inspect.ismodule(value) and value.__name__.startswith("pytolvarin."):
                walk(value)
            elif isinstance(value, type) and not hasattr(value, "__members__"):  # enumerations aside
                if not own_text(value.__doc__):
                    undocumented.append(f"{module.__name__}.{name}")

    walk(pytolvarin)
    assert undocumented == []


def test_every_method_of_the_facades_says_what_it_does():
    from pytolvarin import core, observable, statistic, wilson

    for cls in (observable.ObservableInterface, statistic.StatisticInterface, wilson.wilson_interface.WilsonInterface,
                core.TolvarinMaster, observable.LambdaDecay):
        for name, member in vars(cls).items():
            if not name.startswith("_") and callable(member):
                assert own_text(member.__doc__), f"{cls.__name__}.{name}"


def documented_classes():
    from pytolvarin import common, core, math, observable, statistic, wilson

    return {
        common: ["_CppObservableId", "_CppDecayId", "_CppWGroupId", "_CppWCoefId", "WGroupId", "WCoefId",
                 "CustomObservableSpec", "WilsonBuildConfig", "WilsonRequest", "AlphasConfig", "MassConfig",
                 "BinnedObservableId", "ExperimentObs", "ParamId", "DecayMapper", "DependenciesHelper",
                 "LhaParamsHelper"],
        core: ["Parameter", "DependentParameter", "ParameterShifter", "ParameterSetter", "APIAdapter", "MartyAdapter",
               "QCDConstants"],
        observable: ["LambdaDecayConfig", "LambdaObservableConfig", "ObservableValue"],
        statistic: ["IMarginalDistribution", "ICopula", "JointDistribution", "ILikelihood", "BaseLikelihood",
                    "Profiler", "CopulaFactory", "MarginalFactory", "StatisticConfig", "AdvancedStatisticConfig",
                    "MLFitOptions", "MCConfig", "ContourOptions", "FitResult", "FitResultWithMaps", "ProfileRequest",
                    "ProfileResult", "GaussianSummary", "MCRealization", "MCResult", "MCObservableCovariance",
                    "StatisticProgressEvent", "LikelihoodScanGrid", "LikelihoodScanPoint", "Contour",
                    "FlatMarginalCfg", "GaussianMarginalCfg", "SplitGaussianMarginalCfg", "LikelihoodMarginalCfg",
                    "GaussianCopulaConfig", "StudentTCopulaConfig"],
        wilson.wilson_interface: ["CustomWilsonCoefficientConfig", "CustomWilsonGroupConfig"],
        math.matrix: ["RealMatrix", "SparseMatrix", "EigenSystem", "SignedLogDet"],
    }


def member_doc(member):
    """The docstring a user reads; a static property keeps its text on the getter."""
    if isinstance(member, (staticmethod, classmethod)):
        member = member.__func__
    doc = getattr(member, "__doc__", None)
    if isinstance(member, property) and not own_text(doc) and member.fget is not None:
        doc = member.fget.__doc__
    return doc


def test_every_method_and_field_of_the_records_and_ports_says_what_it_is():
    undocumented, seen = [], 0
    for module, names in documented_classes().items():
        for name in names:
            cls = getattr(module, name)
            for member_name, member in vars(cls).items():
                if member_name.startswith("_"):
                    continue
                if isinstance(member, property) or callable(member) or isinstance(member, (staticmethod, classmethod)):
                    seen += 1
                    if not own_text(member_doc(member)):
                        undocumented.append(f"{module.__name__}.{name}.{member_name}")
    assert undocumented == []
    assert seen > 0


def stated_default(doc):
    """The default a field's docstring names, as text, or None when it names none."""
    text = " ".join(own_text(doc))
    match = re.search(r"[Dd]efault (?:is )?(\"[^\"]*\"|[\w.+-]+?)\.?(?:[\s)]|$)", text)
    if match:
        return match.group(1)
    match = re.search(r"([\w.+-]+) \(the default\)", text)  # "None (the default)", "0 (the default) means 2"
    return match.group(1) if match else None


def test_the_default_a_field_docstring_states_is_the_default_a_new_record_holds():
    from pytolvarin import common, observable, statistic, wilson

    records = [statistic.StatisticConfig, statistic.AdvancedStatisticConfig, statistic.MLFitOptions,
               statistic.MCConfig, statistic.ContourOptions, statistic.StatisticProgressEvent,
               common.WilsonBuildConfig, observable.LambdaDecayConfig, wilson.wilson_interface.CustomWilsonGroupConfig]
    wrong, unchecked = [], []
    for record in records:
        fresh, checked = record(), 0
        for field, member in vars(record).items():
            if not isinstance(member, property):
                continue
            text = stated_default(member.__doc__)
            if text is None:
                continue
            value = getattr(fresh, field)
            if text == "empty":
                agrees = len(value) == 0
            elif text.startswith('"'):
                agrees = value == text.strip('"')
            elif text in ("True", "False", "None"):
                agrees = value is {"True": True, "False": False, "None": None}[text]
            elif re.fullmatch(r"[A-Z][A-Z0-9_]*", text):
                agrees = getattr(value, "name", None) == text
            else:
                agrees = float(value) == float(text)
            checked += 1
            if not agrees:
                wrong.append(f"{record.__name__}.{field}: says {text}, holds {value!r}")
        if checked == 0:
            unchecked.append(record.__name__)
    assert wrong == []
    assert unchecked == []  # each record states some defaults, and they were read


# Every example of the user guide is run or read by the library, found in the
# pages themselves so that an example added later is covered too. A fenced
# block's info string says what it is:
#   ```python                    run on its own in a fresh interpreter in an
#                                empty directory (the submodules common, core,
#                                math, observable, statistic and wilson are
#                                imported first);
#   ```python continued          run after the page's blocks before it, back
#                                to the last one run on its own, in one
#                                interpreter;
#   ```yaml parameters KEY [FILE]
#                                a parameter file: read as the user's file
#                                core.APIPath.KEY over the shipped card, every
#                                central_value it gives must read back;
#   ```yaml nuisances [FILE]     a nuisance file, read by a statistics facade;
#   ```<language> fragment: why  not run, for the reason given (a block that
#                                needs names of the text or an installation);
#   ```flha card (lha, slha)     blocks of a card: appended to the shipped
#                                Standard-Model card, read with
#                                HAS_WILSON_INPUT, every row must read back
#                                as the entry of its block.
# A file example named FILE is also written under that name before the page's
# Python blocks run, so that they can read it. Shell commands (```sh) build
# and test the library, and ```text shows what the library prints: neither
# is run here.
DOCS = sorted((REPO / "docs").glob("*.md"))
FENCE = re.compile(r"^```([^\n]*)\n(.*?)^```", re.M | re.S)
PRELUDE = "from pytolvarin import common, core, math, observable, statistic, wilson\n"
SM_CARD = REPO / "assets" / "input_files" / "sm.slha"


def doc_examples():
    """(page, info words, text) of every fenced example of the guide."""
    found = []
    for page in DOCS:
        for match in FENCE.finditer(page.read_text()):
            found.append((page.name, match.group(1).split(), match.group(2)))
    return found


def parameter_entries(text):
    """(block, code, central value) of a parameter file's example, read by
    its layout (block, code and fields two spaces apart), not by the library."""
    entries, block, code = [], None, None
    for line in text.splitlines():
        line = re.sub(r"(^|\s)#.*$", "", line).rstrip()
        if not line:
            continue
        indent = len(line) - len(line.lstrip())
        key, _, value = line.strip().partition(":")
        if indent == 0:
            block = key
        elif indent == 2:
            code = key
        elif key == "central_value":
            entries.append((block, code, float(value)))
    return entries


def test_every_example_of_the_guide_says_how_it_is_checked():
    kinds = {"python": {None, "continued", "fragment:"}, "yaml": {"parameters", "nuisances", "fragment:"},
             "lha": {"card"}, "slha": {"card"}, "flha": {"card"}}
    unchecked = []
    for page, words, text in doc_examples():
        language = words[0] if words else ""
        if language in ("sh", "text"):
            continue
        kind = words[1] if len(words) > 1 else None
        if language not in kinds or kind not in kinds[language]:
            unchecked.append(f"{page}: ```{' '.join(words)}")
        elif kind == "fragment:" and len(words) < 3:
            unchecked.append(f"{page}: a fragment gives no reason")
        elif kind == "parameters" and (len(words) < 3 or not words[2].startswith("USER_")):
            unchecked.append(f"{page}: a parameter file names no core.APIPath key")
    assert unchecked == []


def page_programs(page):
    """The programs of a page's Python examples, and its named file examples."""
    programs, files = [], {}
    for name, words, text in doc_examples():
        if name != page:
            continue
        if words[:1] == ["yaml"] and words[1] != "fragment:" and words[-1].endswith((".yaml", ".yml")):
            files[words[-1]] = text
        if words[:1] != ["python"] or words[1:2] == ["fragment:"]:
            continue
        if words[1:2] == ["continued"]:
            assert programs, f"{page}: a continued block with nothing before it"
            programs[-1] += text
        else:
            programs.append(PRELUDE + text)
    return programs, files


@pytest.mark.parametrize("page", [page.name for page in DOCS])
def test_the_python_examples_of_each_page_run(run_python, tmp_path, page):
    programs, files = page_programs(page)
    for name, text in files.items():
        (tmp_path / name).write_text(text)
    for program in programs:
        proc = run_python(program)
        assert proc.returncode == 0, program + proc.stdout[-2000:] + proc.stderr[-3000:]


# Script lines: the real part of an entry of the database, whichever
# parameter type holds its block (codes: the parts of its LhaID, or its
# text); None when none does.
READ_ENTRY = """
def read_entry(block, codes):
    for kind in common.ParameterType.__members__.values():
        try:
            provider = core.ParameterProvider(kind)
            found = provider.exists(block, common.LhaID(*codes))
        except Exception:  # a type this model does not serve
            continue
        if found:
            return provider(block, common.LhaID(*codes)).real()
    return None
"""


PARAMETER_EXAMPLES = [(page, words[2], text) for page, words, text in doc_examples()
                      if words[:2] == ["yaml", "parameters"]]


def moved_central_values(text):
    """The example with every central_value 1 % larger."""
    return re.sub(r"(central_value:\s*)([-+0-9.eE]+)", lambda m: m.group(1) + repr(float(m.group(2)) * 1.01), text)


# An example may give the values the shipped files give already: moved by
# 1 % they must read back as well, so that the file, not a default or the
# card, is what gives them.
@pytest.mark.parametrize("moved", [False, True], ids=["as written", "moved"])
@pytest.mark.parametrize("page, key, text", PARAMETER_EXAMPLES, ids=[p for p, _, _ in PARAMETER_EXAMPLES])
def test_each_parameter_file_example_is_read_and_its_values_stand(run_python, page, key, text, moved):
    if moved:
        text = moved_central_values(text)
    entries = parameter_entries(text)
    assert entries, "the example gives no central_value"
    proc = run_python(textwrap.dedent(f"""
        import json
        from pytolvarin import common, core
        with open("example.yaml", "w") as f:
            f.write({text!r})
        core.TolvarinMaster().pre_init_set_paths({{core.APIPath.{key}: "example.yaml"}})
        core.TolvarinMaster().init({str(SM_CARD)!r})
    """) + READ_ENTRY + textwrap.dedent(f"""
        print(json.dumps([read_entry(block, [code]) for block, code in {[(b, c) for b, c, _ in entries]!r}]))
    """))
    assert proc.returncode == 0, proc.stdout[-2000:] + proc.stderr[-3000:]
    read = json.loads(proc.stdout.strip().splitlines()[-1])
    assert read == [central for _, _, central in entries], entries


NUISANCE_EXAMPLES = [(page, text) for page, words, text in doc_examples() if words[:2] == ["yaml", "nuisances"]]


@pytest.mark.parametrize("page, text", NUISANCE_EXAMPLES, ids=[p for p, _ in NUISANCE_EXAMPLES])
def test_each_nuisance_file_example_is_read(run_python, page, text):
    proc = run_python(textwrap.dedent(f"""
        from pytolvarin import common, core, observable, statistic
        with open("example.yaml", "w") as f:
            f.write({text!r})
        core.TolvarinMaster().init({str(SM_CARD)!r})
        facade = observable.ObservableInterface()
        facade.add_observable(common.Observables.BR_BS_MUMU_UNTAG, common.QCDOrder.NNLO, True)
        config = statistic.StatisticConfig()
        config.print_mc_progress = False
        statistic.StatisticInterface(config, facade).set_nuisance_user_file("example.yaml")
    """))
    assert proc.returncode == 0, proc.stdout[-2000:] + proc.stderr[-3000:]


CARD_EXAMPLES = [(page, text) for page, words, text in doc_examples()
                 if words[:1] in (["lha"], ["slha"], ["flha"]) and words[1:2] == ["card"]]


def card_rows(text):
    """(block, codes, value) of each row of a card's example, read by the
    format (codes, then the value, then an optional comment), not by the
    library."""
    rows, block = [], None
    for line in text.splitlines():
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        if words[0].upper() == "BLOCK":
            block = words[1]
        else:
            rows.append((block, [int(code) for code in words[:-1]], float(words[-1])))
    return rows


@pytest.mark.parametrize("page, text", CARD_EXAMPLES, ids=[p for p, _ in CARD_EXAMPLES])
def test_each_card_example_is_read_and_its_rows_stand(run_python, page, text):
    rows = card_rows(text)
    assert rows, "the example gives no row"
    proc = run_python(textwrap.dedent(f"""
        import json
        from pytolvarin import common, core
        with open({str(SM_CARD)!r}) as sm, open("example.flha", "w") as card:
            card.write(sm.read() + {text!r})
        config = core.TolvarinConfig()
        flags = config.flags
        flags[core.ExternalFlag.HAS_WILSON_INPUT] = True
        config.flags = flags
        core.TolvarinMaster().init("example.flha", config)
    """) + READ_ENTRY + textwrap.dedent(f"""
        print(json.dumps([read_entry(block, codes) for block, codes in {[(b, c) for b, c, _ in rows]!r}]))
    """))
    assert proc.returncode == 0, proc.stdout[-2000:] + proc.stderr[-3000:]
    read = json.loads(proc.stdout.strip().splitlines()[-1])
    assert read == [value for _, _, value in rows], rows
