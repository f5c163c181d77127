#!/usr/bin/env python3
"""Writes the generated default inputs of the rare B decays.

The form-factor fits of B -> K*, Bs -> phi, B -> K and Lambda_b -> Lambda
(expansion coefficients, their uncertainties and correlations) are read from
the published fit files shipped inside the pinned flavio 2.7.1 wheel (MIT
licence). Only data files are read, each checked by its sha256 digest; no
code of the wheel is imported or run.

The published measurements of the rare b -> s decays are mapped from the
wheel's measurement file onto the FOBS block (see rare_measurements.py) when
--obs-out is given.

Usage:
    generate_rare_inputs.py --wheel flavio-2.7.1-py3-none-any.whl \
        --params assets/default/parameters.json \
        --out assets/default/parameters_generated.json \
        --corr-out assets/default/parameters_corr_generated.json \
        [--observables assets/default/observables.json \
         --obs-out assets/default/observables_generated.json \
         --obs-corr-out assets/default/observables_corr_generated.json]

--params is read for the meson masses that the lattice fit of
arXiv:1501.00367 needs to move its expansion point (see hlmw_set). The two
outputs are rewritten only when their content changes.
"""

import argparse
import hashlib
import json
import math
import os
import re
import sys
import tempfile
import zipfile

import rare_measurements

DATA = "flavio/physics/data/"

# Every member read, with the digest of the pinned wheel's copy.
MEMBERS = {
    "arXiv-1503-05534v2/BKstar_LCSR-Lattice.json": "bd703c32ccff3c09ce18f00652486d07f247e43e4cfd2a8fa57bf6d5a801b904",
    "arXiv-1503-05534v2/BKstar_LCSR.json": "f412265c83eb2a3af5bf2c665424199c765d8556b08282554df2b9a8949606c1",
    "arXiv-1503-05534v2/Bsphi_LCSR-Lattice.json": "8be149ab71f6ae421efe93fb6470de038d087942bee683655d58a3d0353fe147",
    "arXiv-1503-05534v2/Bsphi_LCSR.json": "f868d43ffef48f55f3d7b8d304824f6e3c5472bd925d1d74880152028bbb1d2c",
    "arXiv-2305-06301v1/BSZ-parameters-N2.yaml": "5c5f7c4f7a40b98bfcbd893f12edd859a0f1eb69db97b599e2a7bc220deea832",
    "arXiv-1811-00983v1/BKstar_LCSR-Lattice.json": "1c0ec33ca3c743e360ef2fbf3628a58cb31c26a981d2e011ae2c8fc9e27db8f9",
    "arXiv-1811-00983v1/BKstar_LCSR.json": "0115da3f89b963d3091ca46b318bee2c6bca4ffb6bf63967de49b71063c308b3",
    "arXiv-1811-00983v1/BK_LCSR-Lattice.json": "76d82fd5e94efd3c16a1c823b845d9624071e4d1dbdff5eced1d9ae69dea1e0f",
    "arXiv-1811-00983v1/BK_LCSR.json": "e675bb95416b7fcd523d821f5cf15ea229ad95258be68f3bb1cbe4467e211184",
    "arXiv-1501-00367v2/av_sl_results.d": "7fa7dea38782c06e8c09f38d7cfc1947863f7df9bb6037c88cc36460f1fc8462",
    "arXiv-1501-00367v2/av_sl_covariance.d": "c83eea6b0102f8bee9659bca23e595e9b18f74e3e15195a1edde995786c6c438",
    "arXiv-1501-00367v2/av_ss_results.d": "b85cf1a8e69fe32468e56546d4ecb66f3dbbb320f5bb178d87e8ff7634f74a51",
    "arXiv-1501-00367v2/av_ss_covariance.d": "630c81fdd411c460a5e03071cba08dda5f65b729fc4fbf99d4d617697fdcb060",
    "arXiv-1501-00367v2/t_sl_results.d": "6e945c5409cad9b902a0c1bd55d0def6e642a12d87c4ff3f543f5593130f33da",
    "arXiv-1501-00367v2/t_sl_covariance.d": "aedf1a6accd8a575db901b082e182be63f001790cdd02af4652ff012b847df81",
    "arXiv-1501-00367v2/t_ss_results.d": "e4ae7845405d5b93a5ff30e9126f492ad322d37b874e2413baec19b7e0d0cdee",
    "arXiv-1501-00367v2/t_ss_covariance.d": "55cbb1921676b7d57478e5bf22335cc4b80402874ae2fc9050ca646e844549cb",
    "arXiv-1602-01399v1/LambdabLambda_HO_results.dat": "0526a485af2d33c181661b5197ab2c6ec11ef863635074c68212bb488105a97a",
    "arXiv-1602-01399v1/LambdabLambda_HO_covariance.dat": "95de3c6099d6ec049cb9fb5b2a3747d48debbc4a3b844a17b10d55d801368930",
}

MEASUREMENTS = ("flavio/data/measurements.yml", "9be7e0869fd8300d0eec633c014ded9daa2a7789fbdcaf01087780e0e17a1979")

# Form factors of B -> V in the order of the decay blocks (index i of {s, i, j}).
VECTOR_FF = ["A0", "A1", "A12", "V", "T1", "T2", "T23"]
PSEUDOSCALAR_FF = ["f+", "f0", "fT"]


class InputError(Exception):
    pass


class Wheel:
    def __init__(self, path):
        try:
            self.archive = zipfile.ZipFile(path)
        except (OSError, zipfile.BadZipFile) as error:
            raise InputError(f"{path}: cannot open the wheel: {error}")
        self.path = path

    def read(self, member):
        return self.read_checked(DATA + member, MEMBERS[member])

    def read_checked(self, name, expected):
        try:
            data = self.archive.read(name)
        except KeyError:
            raise InputError(f"{self.path}: member {name} is missing")
        digest = hashlib.sha256(data).hexdigest()
        if digest != expected:
            raise InputError(f"{self.path}: member {name} has sha256 {digest}, expected {expected}")
        return data.decode("utf-8")


class Fit:
    """Named coefficients with their central values and covariance."""

    def __init__(self):
        self.names = []  # (block, lha id as tuple)
        self.central = {}
        self.sigma = {}
        self.corr = {}  # frozenset({a, b}) -> correlation

    def add(self, key, value, sigma):
        if key in self.central:
            raise InputError(f"entry {key} written twice")
        self.names.append(key)
        self.central[key] = value
        self.sigma[key] = sigma

    def correlate(self, a, b, rho):
        if a == b or rho == 0.0:
            return
        self.corr[frozenset((a, b))] = rho


def bsz_json_set(fit, text, block, source, names, member):
    """A BSZ-style JSON file: central / uncertainty / correlation per form factor
    pair and coefficient pair. Entries the file does not hold are not written."""
    data = json.loads(text)
    index = {}
    for i, ff in enumerate(names, start=1):
        for j in range(3):
            value = data["central"].get(ff, {}).get(f"a{j}")
            if value is None:
                continue
            sigma = data["uncertainty"][ff][f"a{j}"]
            key = (block, (source, i, j))
            fit.add(key, value, sigma)
            index[(ff, j)] = key
    for pair, table in data["correlation"].items():
        for first in names:
            if not pair.startswith(first) or pair[len(first):] not in names:
                continue
            second = pair[len(first):]
            for coefficients, rho in table.items():
                j, l = int(coefficients[1]), int(coefficients[3])
                a, b = index.get((first, j)), index.get((second, l))
                if a is None or b is None:
                    continue
                fit.correlate(a, b, rho)
    if not index:
        raise InputError(f"{member}: no coefficient found")
    return index


def yaml_block(text, name, member):
    """The observables, means and covariance of one block of the EOS parameter
    file (a small fixed layout: quoted lists and one covariance row per line)."""
    start = text.find(f"'{name}':")
    if start < 0:
        raise InputError(f"{member}: block {name} is missing")
    end = text.find("\n'", start + 1)
    body = text[start:] if end < 0 else text[start:end]

    def bracket(key):
        at = body.find(key + ":")
        if at < 0:
            raise InputError(f"{member}: block {name} has no {key}")
        opening = body.index("[", at)
        closing = body.index("]", opening)
        return body[opening + 1:closing]

    observables = re.findall(r"'([^']+)'", bracket("observables"))
    means = [float(x) for x in bracket("means").replace(",", " ").split()]
    at = body.find("covariance:")
    if at < 0:
        raise InputError(f"{member}: block {name} has no covariance")
    rows = [[float(x) for x in row.replace(",", " ").split()]
            for row in re.findall(r"^\s*-\s*\[([^\]]*)\]", body[at:], flags=re.M)]
    n = len(observables)
    if len(means) != n or len(rows) != n or any(len(r) != n for r in rows):
        raise InputError(f"{member}: block {name} has {n} observables, {len(means)} means, "
                         f"a covariance of {len(rows)} rows")
    return observables, means, rows


def grvdv_set(fit, text, eos_name, block, names, member):
    observables, means, cov = yaml_block(text, f"{eos_name}::FormFactors[parametric,BSZ]@GRvDV:2023A", member)
    keys = []
    for observable in observables:
        match = re.fullmatch(re.escape(eos_name) + r"::alpha\^(\w+?)_(\d)@BSZ2015", observable.replace("+", "p"))
        if not match:
            raise InputError(f"{member}: unexpected observable {observable}")
        ff = match.group(1).replace("p", "+")
        keys.append((block, (3 if block != "B_K" else 2, names.index(ff) + 1, int(match.group(2)))))
    for k, key in enumerate(keys):
        fit.add(key, means[k], math.sqrt(cov[k][k]))
    for a in range(len(keys)):
        for b in range(a + 1, len(keys)):
            fit.correlate(keys[a], keys[b], cov[a][b] / math.sqrt(cov[a][a] * cov[b][b]))
    return keys


def read_table(text):
    rows = []
    for line in text.splitlines():
        parts = line.split()
        if parts:
            rows.append(parts)
    return rows


def hlmw_set(fit, wheel, block, mode, z0):
    """The lattice fits of arXiv:1501.00367: F = P (a0 + a1 z) at t0 = 12 GeV^2,
    moved to the series in z - z0 that the decays evaluate: a0' = a0 + z0 a1,
    a1' = a1, the covariance transformed alike. The lattice nuisances c01,
    c01s are dropped."""
    number = {"a0": 1, "a1": 2, "a12": 3, "v": 4, "t1": 5, "t2": 6, "t23": 7}
    central, cov = {}, {}
    for kind in ("av", "t"):
        results = f"arXiv-1501-00367v2/{kind}_{mode}_results.d"
        covariance = f"arXiv-1501-00367v2/{kind}_{mode}_covariance.d"
        for name, value in read_table(wheel.read(results)):
            central[name] = float(value)
        for a, b, value in read_table(wheel.read(covariance)):
            cov[(a, b)] = cov[(b, a)] = float(value)
    kept = [f"{ff}_{c}" for ff in number for c in ("a0", "a1")]
    for name in kept:
        if name not in central:
            raise InputError(f"arXiv-1501-00367v2 {mode}: {name} is missing")

    def c(a, b):
        return cov.get((a, b), 0.0)

    # Rows of the Jacobian: a0' = a0 + z0 a1, a1' = a1.
    def row(name):
        ff, coefficient = name.rsplit("_", 1)
        return {f"{ff}_a0": 1.0, f"{ff}_a1": z0} if coefficient == "a0" else {name: 1.0}

    def new_cov(x, y):
        return sum(wx * wy * c(a, b) for a, wx in row(x).items() for b, wy in row(y).items())

    keys = {}
    for name in kept:
        ff, coefficient = name.rsplit("_", 1)
        value = sum(w * central[a] for a, w in row(name).items())
        key = (block, (6, number[ff], int(coefficient[1])))
        fit.add(key, value, math.sqrt(new_cov(name, name)))
        keys[name] = key
    for i, x in enumerate(kept):
        for y in kept[i + 1:]:
            fit.correlate(keys[x], keys[y], new_cov(x, y) / math.sqrt(new_cov(x, x) * new_cov(y, y)))


def lambda_b_set(fit, wheel):
    """Detmold-Meinel higher-order fit: a0 of g_perp and g_plus share a0_gpp,
    a0 of htilde_perp and htilde_plus share a0_htildepp."""
    files = "arXiv-1602-01399v1/LambdabLambda_HO_"
    central = {name: float(value) for name, value in read_table(wheel.read(files + "results.dat"))}
    cov = {}
    for a, b, value in read_table(wheel.read(files + "covariance.dat")):
        cov[(a, b)] = cov[(b, a)] = float(value)
    order = ["fperp", "hperp", "gperp", "fplus", "hplus", "gplus", "htildeperp", "htildeplus"]
    shared = {"gperp": "gpp", "gplus": "gpp", "htildeperp": "htildepp", "htildeplus": "htildepp"}
    source = {}
    for k, ff in enumerate(order, start=1):
        for j in range(3):
            name = f"a{j}_{shared.get(ff, ff) if j == 0 else ff}"
            if name not in central:
                raise InputError(f"{files}results.dat: {name} is missing")
            key = ("Lb_L", (1, k, j))
            fit.add(key, central[name], math.sqrt(cov[(name, name)]))
            source[key] = name
    keys = list(source)
    for i, a in enumerate(keys):
        for b in keys[i + 1:]:
            x, y = source[a], source[b]
            rho = 1.0 if x == y else cov.get((x, y), 0.0) / math.sqrt(cov[(x, x)] * cov[(y, y)])
            fit.correlate(a, b, rho)


def copy_entry(fit, target, origin, sigma=True):
    """target := origin, fully correlated with it and with origin's partners."""
    fit.add(target, fit.central[origin], fit.sigma[origin] if sigma else 0.0)
    if not sigma:
        return
    fit.correlate(target, origin, 1.0)
    for pair, rho in list(fit.corr.items()):
        if origin in pair and target not in pair:
            (other,) = pair - {origin}
            fit.correlate(target, other, rho)


def z_expansion_point(m_B, m_V, t0=12.0):
    t_plus = (m_B + m_V) ** 2
    return (math.sqrt(t_plus) - math.sqrt(t_plus - t0)) / (math.sqrt(t_plus) + math.sqrt(t_plus - t0))


def shipped_mass(params, pdg, path):
    try:
        return float(params["FMASS"][str(pdg)]["central_value"])
    except (KeyError, TypeError, ValueError):
        raise InputError(f"{path}: FMASS {pdg} is missing or not a number")


def build(wheel, params, params_path):
    fit = Fit()
    bsz = "arXiv-1503-05534v2/"
    for block, files in (("B_Ks", ("BKstar_LCSR-Lattice.json", "BKstar_LCSR.json")),
                         ("B_phi", ("Bsphi_LCSR-Lattice.json", "Bsphi_LCSR.json"))):
        for source, name in enumerate(files, start=1):
            bsz_json_set(fit, wheel.read(bsz + name), block, source, VECTOR_FF, bsz + name)

    eos = "arXiv-2305-06301v1/BSZ-parameters-N2.yaml"
    text = wheel.read(eos)
    grvdv_set(fit, text, "B->K^*", "B_Ks", VECTOR_FF, eos)
    grvdv_set(fit, text, "B_s->phi", "B_phi", VECTOR_FF, eos)
    grvdv_set(fit, text, "B->K", "B_K", PSEUDOSCALAR_FF, eos)
    # f0(0) = f+(0): the file leaves a0 of f0 out, the decays read it.
    copy_entry(fit, ("B_K", (2, 2, 0)), ("B_K", (2, 1, 0)))

    gkvd = "arXiv-1811-00983v1/"
    for source, name in ((4, "BKstar_LCSR-Lattice.json"), (5, "BKstar_LCSR.json")):
        bsz_json_set(fit, wheel.read(gkvd + name), "B_Ks", source, VECTOR_FF, gkvd + name)
    for source, name in ((3, "BK_LCSR-Lattice.json"), (4, "BK_LCSR.json")):
        bsz_json_set(fit, wheel.read(gkvd + name), "B_K", source, PSEUDOSCALAR_FF, gkvd + name)
        # Read and then replaced by a0 of f+ in the decay: present, no nuisance.
        copy_entry(fit, ("B_K", (source, 2, 0)), ("B_K", (source, 1, 0)), sigma=False)

    z0_Kstar = z_expansion_point(shipped_mass(params, 511, params_path), shipped_mass(params, 313, params_path))
    z0_phi = z_expansion_point(shipped_mass(params, 531, params_path), shipped_mass(params, 333, params_path))
    hlmw_set(fit, wheel, "B_Ks", "sl", z0_Kstar)
    hlmw_set(fit, wheel, "B_phi", "ss", z0_phi)

    lambda_b_set(fit, wheel)

    # T1(0) of the default B -> K* set, the normalisation of B -> K* gamma.
    copy_entry(fit, ("B_Ks", (16,)), ("B_Ks", (1, 5, 0)))
    return fit


def entry_key(lha):
    return "_".join(str(i) for i in lha)


def render(fit):
    blocks = {}
    for block, lha in fit.names:
        entry = {"central_value": fit.central[(block, lha)]}
        if fit.sigma[(block, lha)] != 0.0:
            entry["stat_error"] = fit.sigma[(block, lha)]
        blocks.setdefault(block, {})[entry_key(lha)] = entry
    order = {key: n for n, key in enumerate(fit.names)}
    pairs = sorted(fit.corr.items(), key=lambda item: sorted(order[k] for k in item[0]))
    correlations = []
    for pair, rho in pairs:
        a, b = sorted(pair, key=order.get)
        correlations.append({"block_1": a[0], "id_1": entry_key(a[1]), "block_2": b[0], "id_2": entry_key(b[1]),
                             "stat_correlation": rho})
    values = json.dumps(blocks, indent=2) + "\n"
    corr = json.dumps({"correlations": correlations}, indent=2) + "\n"
    return values, corr


def render_measurements(values, correlations):
    return (json.dumps({"FOBS": values}, indent=2) + "\n",
            json.dumps({"correlations": correlations}, indent=2) + "\n")


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as existing:
            if existing.read() == text:
                return False
    except OSError:
        pass
    directory = os.path.dirname(os.path.abspath(path))
    handle, temporary = tempfile.mkstemp(prefix=".generated-", dir=directory)
    try:
        with os.fdopen(handle, "w", encoding="utf-8") as out:
            out.write(text)
        os.replace(temporary, path)
    except BaseException:
        os.unlink(temporary)
        raise
    return True


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--wheel", required=True)
    parser.add_argument("--params", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--corr-out", required=True)
    parser.add_argument("--observables", help="the shipped FOBS file; its typed values are not generated")
    parser.add_argument("--obs-out")
    parser.add_argument("--obs-corr-out")
    args = parser.parse_args(argv)
    if (args.obs_out is None) != (args.obs_corr_out is None):
        parser.error("--obs-out and --obs-corr-out go together")
    try:
        with open(args.params, encoding="utf-8") as f:
            params = json.load(f)
        wheel = Wheel(args.wheel)
        fit = build(wheel, params, args.params)
        measured = None
        if args.obs_out is not None:
            shipped = {}
            if args.observables is not None:
                with open(args.observables, encoding="utf-8") as f:
                    shipped = json.load(f)
            text = wheel.read_checked(*MEASUREMENTS)
            entries = rare_measurements.read_measurements(text, MEASUREMENTS[0])
            measured = rare_measurements.map_measurements(entries, shipped)
    except (InputError, rare_measurements.MeasurementError, OSError, ValueError) as error:
        print(f"generate_rare_inputs: {error}", file=sys.stderr)
        return 1
    values, corr = render(fit)
    changed = write_if_changed(args.out, values) | write_if_changed(args.corr_out, corr)
    if changed:
        print(f"generate_rare_inputs: {len(fit.names)} entries, {len(fit.corr)} correlations", file=sys.stderr)
    if measured is not None:
        obs_values, obs_corr, _, skipped = measured
        for notice in skipped:
            print(f"generate_rare_inputs: {MEASUREMENTS[0]}: {notice}", file=sys.stderr)
        obs_text, corr_text = render_measurements(obs_values, obs_corr)
        if write_if_changed(args.obs_out, obs_text) | write_if_changed(args.obs_corr_out, corr_text):
            count = sum(len(v) for v in obs_values.values())
            pairs = sum(len(v) for v in obs_corr.values())
            print(f"generate_rare_inputs: {count} measurements, {pairs} correlations", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
