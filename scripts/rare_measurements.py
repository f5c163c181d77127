"""Maps the published measurements of the rare b -> s decays onto the FOBS
block: one entry per experiment and binned observable, with the correlations
the experiments publish between them.

The source is the measurement file of the pinned flavio 2.7.1 wheel (a data
file only; nothing of the wheel is imported or run). The file is YAML, read
here by a small reader of the subset it uses, so that set-up needs nothing
beyond the standard library.

Rules of the mapping:
- an asymmetric error keeps its larger side;
- the first error is the statistical one, every further one joins the
  systematic error in quadrature;
- an experiment's latest publication of an observable of one decay replaces
  all its earlier values of that observable (they share data), so each
  experiment holds one value per observable and bin;
- ratios R = B(mu mu)/B(e e) are stored as R - 1;
- an angular observable whose convention here differs from the experiments'
  is converted (SIGN_CONVERSIONS);
- a value typed into the shipped observables file wins: its (experiment,
  identifier) is not generated, and an observable holding a DEFAULT average
  there receives no individual results.
"""

import math
import re
from decimal import Decimal


class MeasurementError(Exception):
    pass


K_STAR = {"B0->K*mumu": (511, 313, 13), "B+->K*mumu": (521, 323, 13), "B0->K*ee": (511, 313, 11),
          "B+->K*ee": (521, 323, 11)}

# Observable prefixes of B -> K* l l whose sign in this library's convention
# was compared with the experiments' (see SIGN_CONVERSIONS); the other
# angular observables (S3, S7-S9, A_i, P1, P3, P6', P8') are not mapped until
# their conventions are compared as well.
K_STAR_TYPES = {"<dBR/dq2>": 1, "<FL>": 931, "<AFB>": 5, "<S4>": 9534, "<S5>": 9535, "<P2>": 9512,
                "<P4p>": 9524, "<P5p>": 9525}

# Factor taking an experiment's value to this library's convention, by type
# code. The library's S_4 has the opposite sign (its SM value in [4, 6] is
# positive, the experiments' negative), for Bs -> phi as for B -> K* (the
# same J_4; its SM value in [1, 6] is positive, the experiments' negative,
# and the LHCb values in [0.1, 2], [1, 6] and [15, 19] are each of the sign
# opposite to the library's); its P'_4 is 2 S_4 / sqrt(F_L F_T)
# where the experiments publish S_4 / sqrt(F_L F_T); its P_2 is
# -(2/3) A_FB / F_T where the experiments publish +(2/3) A_FB / F_T with the
# same A_FB sign.
SIGN_CONVERSIONS = {(511, 9534): -1.0, (521, 9534): -1.0, (531, 9534): -1.0, (511, 9524): -2.0,
                    (521, 9524): -2.0, (511, 9512): -1.0, (521, 9512): -1.0}


def _build_names():
    names = {}
    for channel, (parent, meson, lepton) in K_STAR.items():
        for prefix, code in K_STAR_TYPES.items():
            names[f"{prefix}({channel})"] = (parent, code, (3, meson, lepton, -lepton))
    names.update({
        "<Rmue>(B+->Kll)": (521, 9121, (3, 321, 13, -13)),
        "<Rmue>(B0->Kll)": (511, 9121, (3, 311, 13, -13)),
        "<Rmue>(B0->K*ll)": (511, 9121, (3, 313, 13, -13)),
        "<Rmue>(B+->K*ll)": (521, 9121, (3, 323, 13, -13)),
        "<dBR/dq2>(B+->Kmumu)": (521, 1, (3, 321, 13, -13)),
        "<dBR/dq2>(B0->Kmumu)": (511, 1, (3, 311, 13, -13)),
        "<AFB>(B+->Kmumu)": (521, 5, (3, 321, 13, -13)),
        "<FH>(B+->Kmumu)": (521, 934, (3, 321, 13, -13)),
        "<dBR/dq2>(Bs->phimumu)": (531, 1, (3, 333, 13, -13)),
        "<FL>(Bs->phimumu)": (531, 931, (3, 333, 13, -13)),
        "<S4>(Bs->phimumu)": (531, 9534, (3, 333, 13, -13)),
        "<dBR/dq2>(Lambdab->Lambdamumu)": (5122, 1, (3, 3122, 13, -13)),
        "<AFBl>(Lambdab->Lambdamumu)": (5122, 51, (3, 3122, 13, -13)),
        "<AFBh>(Lambdab->Lambdamumu)": (5122, 52, (3, 3122, 13, -13)),
        "<AFBlh>(Lambdab->Lambdamumu)": (5122, 53, (3, 3122, 13, -13)),
        "<BR>(B->Xsmumu)": (5, 1, (3, 3, 13, -13)),
        "<BR>(B->Xsee)": (5, 1, (3, 3, 11, -11)),
    })
    return names


# flavio name -> (parent, type code, (N, daughters...)).
NAMES = _build_names()
RATIO_TYPE = 9121


# --- identifiers -------------------------------------------------------------

def bound_parts(bound):
    """A bin bound as (integer part, fraction digits as an integer, number of
    fraction digits): 1.1 -> (1, 1, 1), 6 -> (6, 0, 0), 0.045 -> (0, 45, 3)."""
    if isinstance(bound, bool) or not isinstance(bound, (int, float)) or not math.isfinite(bound) or bound < 0:
        raise MeasurementError(f"bin bound {bound!r} is not a non-negative number")
    text = format(Decimal(repr(float(bound))).normalize(), "f")
    whole, _, fraction = text.partition(".")
    return int(whole), int(fraction) if fraction else 0, len(fraction)


def binned_identifier(parent, code, rest, q2min, q2max):
    parts = [parent, code, *bound_parts(q2min), *bound_parts(q2max), *rest]
    return "_".join(str(p) for p in parts)


# --- values and errors -------------------------------------------------------

_NUMBER = r"[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?"
_SCALE = re.compile(r"\s+1?[eE]([-+]?[0-9]+)\s*$")
_CENTRAL = re.compile(rf"^\s*([-+]?{_NUMBER})")
_ASYMMETRIC = re.compile(rf"^\s*\+\s*({_NUMBER})\s*-\s*({_NUMBER})")
_SYMMETRIC = re.compile(rf"^\s*(?:±|\+-)\s*({_NUMBER})")


def parse_value(text):
    """'0.949 +0.042 -0.041 +0.022 -0.022' or '7.74 ± 0.53 ± 0.12 ± 0.37 e-8'
    -> (central, [errors...]), each asymmetric error reduced to its larger
    side and a trailing power of ten applied to all."""
    scale = 1.0
    body = text
    found = _SCALE.search(body)
    if found:
        scale = 10.0 ** int(found.group(1))
        body = body[:found.start()]
    central = _CENTRAL.match(body)
    if not central:
        raise MeasurementError(f"value {text!r} has no central value")
    rest = body[central.end():]
    errors = []
    while rest.strip():
        pair = _ASYMMETRIC.match(rest)
        if pair:
            errors.append(max(float(pair.group(1)), float(pair.group(2))))
            rest = rest[pair.end():]
            continue
        single = _SYMMETRIC.match(rest)
        if single:
            errors.append(float(single.group(1)))
            rest = rest[single.end():]
            continue
        raise MeasurementError(f"value {text!r}: cannot read the errors from {rest.strip()!r}")
    if not errors:
        raise MeasurementError(f"value {text!r} has no error")
    return float(central.group(1)) * scale, [e * scale for e in errors]


def stat_and_syst(errors):
    return errors[0], math.sqrt(sum(e * e for e in errors[1:]))


# --- the YAML subset of the measurement file ---------------------------------

def _strip_comment(line):
    # No name or value of the file holds '#' except as a comment.
    return line.split("#", 1)[0].rstrip()


def _scalar(text):
    text = text.strip()
    try:
        return float(text) if any(c in text for c in ".eE") else int(text)
    except ValueError:
        return text


def read_measurements(text, origin):
    """Top-level entries of the file in file order, each a dict: name, line,
    the scalar fields (experiment, inspire, ...), values (dicts with name,
    q2min, q2max, value and line; name, value and line for unbinned ones;
    value empty when the value is a nested mapping) and correlation (its
    text, read when needed)."""
    entries = []
    current = None
    section = None
    item = None
    matrix_text = None
    fields = None
    for number, raw in enumerate(text.splitlines(), start=1):
        line = _strip_comment(raw)
        if not line.strip():
            continue
        indent = len(line) - len(line.lstrip(" "))
        stripped = line.strip()
        if matrix_text is not None:
            if indent > fields or stripped.startswith("- "):
                matrix_text += stripped
                continue
            current["correlation"] = matrix_text
            matrix_text = None
        if indent == 0:
            if not stripped.endswith(":"):
                raise MeasurementError(f"{origin}:{number}: expected an entry name, found {stripped!r}")
            current = {"name": stripped[:-1].strip(), "line": number, "values": []}
            entries.append(current)
            section = item = fields = None
            continue
        if current is None:
            raise MeasurementError(f"{origin}:{number}: a field before the first entry")
        if fields is None:
            fields = indent  # most entries indent their fields by 2, a few by 3
        if indent == fields and not (section == "values" and stripped.startswith("- ")):
            key, _, value = stripped.partition(":")
            section = key.strip()
            item = None
            if section == "correlation":
                matrix_text = value.strip()
            elif value.strip():
                current[section] = value.strip()
            continue
        if section != "values":
            continue  # fields the mapping does not read (url, notes)
        if stripped.startswith("- "):
            item = {"line": number}
            current["values"].append(item)
            stripped = stripped[2:]
        key, sep, value = stripped.partition(": ")
        if not sep:
            key, value = stripped.rstrip(":"), ""
        if item is not None and key.strip() in ("name", "q2min", "q2max", "value"):
            item[key.strip()] = _scalar(value) if key.strip() in ("q2min", "q2max") else value.strip()
        elif indent > fields and item is None:
            current["values"].append({"name": key.strip(), "value": value.strip(), "line": number})
            item = None
    if matrix_text is not None:
        current["correlation"] = matrix_text
    return entries


def _matrix(text, where):
    """Rows of a correlation written as a flow list of lists."""
    rows = re.findall(r"\[([^\[\]]*)\]", text)
    if not rows:
        raise MeasurementError(f"{where}: unreadable correlation {text!r}")
    try:
        return [[float(x) for x in row.split(",") if x.strip()] for row in rows]
    except ValueError:
        raise MeasurementError(f"{where}: unreadable correlation {text!r}")


def full_matrix(rows, size, where):
    """The published matrix, given whole or as its upper triangle."""
    if len(rows) != size:
        raise MeasurementError(f"{where}: correlation has {len(rows)} rows for {size} values")
    if all(len(row) == size for row in rows):
        matrix = rows
    elif all(len(row) == size - i for i, row in enumerate(rows)):
        matrix = [[0.0] * size for _ in range(size)]
        for i, row in enumerate(rows):
            for k, rho in enumerate(row):
                matrix[i][i + k] = matrix[i + k][i] = rho
    else:
        raise MeasurementError(f"{where}: correlation is neither square nor an upper triangle")
    for i in range(size):
        for j in range(size):
            if abs(matrix[i][j] - matrix[j][i]) > 1e-12 or abs(matrix[i][j]) > 1.0:
                raise MeasurementError(f"{where}: correlation ({i}, {j}) = {matrix[i][j]} is not valid")
    return matrix


# --- the mapping -------------------------------------------------------------

def _year(entry):
    years = [int(y) for y in re.findall(r"(?<![0-9])(?:19|20)[0-9]{2}(?![0-9])", entry["name"])]
    if not years:
        raise MeasurementError(f"line {entry['line']}: {entry['name']}: no year in the name")
    return max(years)


def _experiment(entry):
    # "LHCb (9 fb-1)" is LHCb: the key names the collaboration.
    experiment = entry.get("experiment")
    if not experiment:
        raise MeasurementError(f"line {entry['line']}: {entry['name']}: no experiment")
    return re.sub(r"\s*\(.*\)\s*$", "", experiment)


def _publication(entry):
    return entry.get("inspire") or entry["name"]


def shipped_keys(observables):
    """(experiment, identifier) pairs of the shipped FOBS block and the
    identifiers that hold a DEFAULT average there."""
    fobs = observables.get("FOBS", {})
    pairs = {(experiment, key) for experiment, values in fobs.items() for key in values}
    averaged = set(fobs.get("DEFAULT", {}))
    return pairs, averaged


def map_measurements(entries, observables=None):
    """-> (values, correlations, superseded, skipped): values[experiment]
    [identifier] = {central_value, stat_error[, syst_error]};
    correlations[experiment] = list of {id_1, id_2, stat_correlation};
    superseded = list of (entry name, observable, replacing entry name);
    skipped = messages naming the values left out as ambiguous."""
    pairs, averaged = shipped_keys(observables or {})
    # The latest entry of each (experiment, observable): by year, then by
    # position in the file (a combination follows what it combines).
    # The file splits one publication into entries (per bin, per basis);
    # its inspire key names the publication.
    latest = {}
    for position, entry in enumerate(entries):
        mapped = [value for value in entry["values"] if value.get("name") in NAMES]
        experiment = _experiment(entry) if mapped else None
        for value in mapped:
            rank = (_year(entry), position)
            key = (experiment, value["name"])
            if key not in latest or latest[key][0] < rank:
                latest[key] = (rank, _publication(entry), entry["name"])

    values, correlations, superseded = {}, {}, set()
    ambiguous, skipped = set(), []
    origin = {}  # (experiment, identifier) -> entry name that gave it
    for entry in entries:
        if not any(value.get("name") in NAMES for value in entry["values"]):
            continue
        experiment = _experiment(entry)
        where = f"line {entry['line']}: {entry['name']}"
        placed = []  # (index in the entry's values, identifier) of the values kept
        for index, value in enumerate(entry["values"]):
            name = value.get("name")
            if name not in NAMES:
                continue
            _, publication, winner = latest[(experiment, name)]
            if publication != _publication(entry):
                superseded.add((entry["name"], name, winner))
                continue
            if "q2min" not in value or "q2max" not in value:
                raise MeasurementError(f"{where}: {name} has no bin")
            parent, code, rest = NAMES[name]
            identifier = binned_identifier(parent, code, rest, value["q2min"], value["q2max"])
            if (experiment, identifier) in pairs or (identifier in averaged and experiment != "DEFAULT"):
                continue
            if not value.get("value"):
                # A likelihood given point by point (a "distribution") has no
                # value and errors to store.
                skipped.append(f"{where}: {name} in the bin [{value['q2min']}, {value['q2max']}] "
                               "is published as a distribution, not as a value with errors")
                continue
            try:
                central, errors = parse_value(str(value["value"]))
            except MeasurementError as error:
                raise MeasurementError(f"line {value['line']}: {entry['name']}: {name}: {error}")
            if code == RATIO_TYPE:
                central -= 1.0
            factor = SIGN_CONVERSIONS.get((parent, code), 1.0)
            central *= factor
            errors = [abs(factor) * e for e in errors]
            stat, syst = stat_and_syst(errors)
            record = {"central_value": _clean(central), "stat_error": _clean(stat)}
            if syst != 0.0:
                record["syst_error"] = _clean(syst)
            target = values.setdefault(experiment, {})
            first = origin.get((experiment, identifier))
            if first is not None and first != entry["name"]:
                # Two fits of one publication (e.g. two angular bases) both
                # give it: the first in the file is kept.
                skipped.append(f"{where}: {name} in the bin [{value['q2min']}, {value['q2max']}] "
                               f"already given by {first}; that one is kept")
                continue
            if identifier in target or (experiment, identifier) in ambiguous:
                # The file gives one bin twice in one publication: neither
                # value can be chosen, so both are left out (and reported).
                ambiguous.add((experiment, identifier))
                target.pop(identifier, None)
                skipped.append(f"{where}: {name} in the bin [{value['q2min']}, {value['q2max']}] given twice")
                continue
            target[identifier] = record
            origin[(experiment, identifier)] = entry["name"]
            placed.append((index, identifier, factor))
        if "correlation" in entry and len(placed) > 1:
            matrix = full_matrix(_matrix(entry["correlation"], where), len(entry["values"]), where)
            placed = [p for p in placed if (experiment, p[1]) not in ambiguous]
            for a in range(len(placed)):
                for b in range(a + 1, len(placed)):
                    (i, id_i, f_i), (j, id_j, f_j) = placed[a], placed[b]
                    rho = matrix[i][j] * math.copysign(1.0, f_i) * math.copysign(1.0, f_j)
                    if rho != 0.0:
                        correlations.setdefault(experiment, []).append(
                            {"id_1": id_i, "id_2": id_j, "stat_correlation": _clean(rho)})
    return values, correlations, sorted(superseded), skipped


def _clean(x):
    # Decimal inputs stay as printed: 0.949 - 1 is written -0.051, not
    # -0.05100000000000005.
    return float(f"{x:.12g}") + 0.0
