"""The benchmarks' start-up on the shipped Standard-Model card with a block of
Wilson-coefficient input appended (the entries a scan or a fit moves)."""

import pathlib

from pytolvarin import core

SM_CARD = pathlib.Path(__file__).resolve().parent.parent / "assets" / "input_files" / "sm.slha"


def init_with_wilson_input(directory, fwcoef_entries, lha_spectrum=False):
    """Writes the shipped card plus `BLOCK FWCOEF Q= 160.0` with the given
    entry lines into `directory` and initialises the library on it."""
    card = pathlib.Path(directory) / "card.flha"
    card.write_text(SM_CARD.read_text() + "BLOCK FWCOEF Q= 160.0\n" + "".join(line + "\n" for line in fwcoef_entries))
    config = core.TolvarinConfig()
    flags = config.flags
    flags[core.ExternalFlag.HAS_WILSON_INPUT] = True
    if lha_spectrum:
        flags[core.ExternalFlag.IS_LHA_SPECTRUM] = True
    config.flags = flags
    core.TolvarinMaster().init(str(card), config)
    return card
