#pragma once

// Writers of one LHA-family block each, used by LhaParser::writeToFile. Every
// writer takes the block's entries as DBNode::getGroup returns them (element
// sub-nodes keyed by their id text, optionally the block's "scale") and
// appends the block's text to the stream: a BLOCK line, for the FLHA layouts
// a comment line naming the columns, one row per element holding
// "central_value", and a blank line.
//
// Id parts a fixed layout has no column for follow its last column; an
// element with too few id parts for the layout is written in its
// prototype's own columns, as the generic writer does, so that no element is
// left out of an export.
// A scale or bin edge a layout has a column for but the element lacks is
// written as -1, which the database reads as not set.
// Reals are written so that they read back to the same double: values in
// scientific notation with 8 digits after the point unless more are needed;
// scales and bin edges in the column's short fixed format when that is exact,
// else in the shortest exact form.

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "Common/BlockName.h"
#include "DataBase/domain/DBNode.h"
#include "DataBase/domain/Prototype.h"

using BlockEntries = std::map<BlockName, DBValue>;

// "BLOCK <name>", then " Q= <scale>" when the prototype has a global scale
// and has_scale is set, then a line feed. The generic and FWCOEF writers
// give no scale to a block without rows, since it could not read back.
void writeBlockHeader(std::ostream& out, const Prototype& prototype, bool has_scale, double scale);

// Any block: each id part right-aligned in 6 characters and two blanks, then
// the value (a text value as it is). The block's "scale" goes on the BLOCK
// line when the prototype has a global scale. With value_in_its_column, the
// row follows the prototype's columns: the value in its column, the
// element's scale, scheme and bin edges in theirs, the id parts in the
// others in order, so that the row reads back to the same element; a column
// the row must cross without a value for it holds what reads back as unset
// (-1 for a scale or bin edge). An id too short to reach the value column
// is written ids first, and what has no column then is reported at WARN.
// In a global-scale block, elements whose own "scale" differs from the
// block's go into further BLOCK sections of the same name with their own
// Q=, which the reader joins into one block again. Without
// value_in_its_column all id parts come first, under one BLOCK line.
void writeGenericBlock(std::ostream& out, const Prototype& prototype, const BlockEntries& entries,
                       bool value_in_its_column = true);

// FWCOEF and IMFWCOEF: code (8, a seven-digit code gets its leading 0 back),
// code (6), order (2, zero-filled), contribution (2), value.
// With keep_element_scales, elements whose own "scale" differs from the
// block's are written in further BLOCK sections with their own Q=, as the
// generic writer does for global-scale blocks (without it, as when the Q= is
// the matching scale, every row is written under the one Q=).
void writeFwcoefBlock(std::ostream& out, const Prototype& prototype, const BlockEntries& entries, bool has_scale,
                      double scale, bool keep_element_scales = false);

// FMASS: PDG code, mass, scheme, scale.
void writeFmassBlock(std::ostream& out, const Prototype& prototype, const BlockEntries& entries);

// FCONST and FBAG: PDG code, number, value, scheme, scale; an id without
// the number is written as the reader takes it back, code and value.
void writeFconstBlock(std::ostream& out, const Prototype& prototype, const BlockEntries& entries);

// FOBS, FOBSSM and FOBSERR: parent, type, value, q, bin edges, NDA and the
// daughters.
void writeFobsBlock(std::ostream& out, const Prototype& prototype, const BlockEntries& entries);

// FCONSTRATIO: two PDG codes, two numbers, ratio, scheme, scale.
void writeConstantRatioBlock(std::ostream& out, const Prototype& prototype, const BlockEntries& entries);

// FLIFE: PDG code and lifetime.
void writeLifetimeBlock(std::ostream& out, const Prototype& prototype, const BlockEntries& entries);

// The entries of the block "IM" + name: one element per non-zero numeric
// "imaginary_value" (as its "central_value", with copies of the element's
// "scale", "bin_low" and "bin_high"), plus the block's "scale" when any
// element was taken. Empty when the block has no imaginary part.
BlockEntries collectImaginaryParts(const BlockEntries& entries);

// "5_3" -> {"5", "3"}: the id text split at "_" and blanks.
std::vector<std::string> splitId(const std::string& id_text);

// Orders blocks by canonical name.
bool blockNameLess(const BlockName& a, const BlockName& b);
