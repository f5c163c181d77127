#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <unordered_set>

// The name of a block of the parameter database. One block may be known under
// several aliases ("YU" and "UCOUPL"); the canonical name is the one used
// wherever a single text is needed.
//
// Equality: the two names share an alias. Ordering: the sorted alias lists,
// compared lexicographically, so names with the same aliases are one key of an
// ordered container. Hash: see std::hash<BlockName> below.
class BlockName {
public:
    BlockName() = default;
    // A null pointer gives a name without aliases.
    BlockName(const char* name);  // NOLINT(google-explicit-constructor): names are written as texts
    BlockName(const std::string& name);  // NOLINT(google-explicit-constructor)
    // The first string is the canonical name.
    BlockName(std::initializer_list<std::string> names);
    // The canonical name is the smallest alias.
    explicit BlockName(std::unordered_set<std::string> aliases);

    BlockName(const BlockName&) = default;
    BlockName& operator=(const BlockName&) = default;
    BlockName(BlockName&& other) noexcept;
    BlockName& operator=(BlockName&& other) noexcept;

    std::unordered_set<std::string> get_alias() const { return aliases(); }
    // The alias set itself, in its iteration order, without a copy. Valid
    // until this name changes (addAlias, to_upper, an assignment).
    const std::unordered_set<std::string>& aliases() const { return aliases_ ? *aliases_ : no_aliases(); }
    // The stored canonical name, else the smallest alias, else "".
    // The stored name is answered here: lookups keyed by a name ask for it
    // at every read.
    const std::string& canonical() const { return canonical_.empty() ? unstored_canonical() : canonical_; }
    operator std::string() const { return canonical(); }  // NOLINT(google-explicit-constructor)
    std::string to_string() const { return canonical(); }

    bool hasAlias(const std::string& s) const { return aliases().count(s) != 0; }
    // s becomes the canonical name when none is stored yet.
    BlockName& addAlias(const std::string& s);
    // Upper-cases every alias and the stored canonical name.
    void to_upper();

    bool operator==(const BlockName& other) const;
    bool operator!=(const BlockName& other) const { return !(*this == other); }
    bool operator==(const std::string& s) const { return hasAlias(s); }
    bool operator!=(const std::string& s) const { return !hasAlias(s); }
    // A null text is an invalid argument (std::invalid_argument).
    bool operator==(const char* s) const;
    bool operator<(const BlockName& other) const;

    // Equal names hash alike: a name hashes as the representative alias of
    // its alias family (BlockName("UCOUPL"), BlockName("YU") and YU hash as
    // "YU"; BlockName({"FCONST", "FDECAYCONST"}) and BlockName("FDECAYCONST")
    // as "FCONST"). The predefined names form fixed families; any other name
    // with several aliases registers its aliases as a family when it is
    // built, and a registered alias keeps its representative for good. One
    // limit, since equality by one shared alias is not transitive: a name
    // with one alias built before a name that gives that alias a family
    // keeps the hash it had, its own text's. Names that share aliases should
    // therefore be built before those with one of them (prototypes are
    // registered before the database is read). Computed when the aliases
    // change, so that lookups keyed by a name never rebuild it.
    std::size_t hash() const { return hash_; }
    // The alias whose text the hash is made from ("" without aliases), as
    // when the hash was computed: the Python binding hashes a name as this
    // text, so that a name and its representative text find each other in
    // sets and dicts.
    const std::string& hash_representative() const;

private:
    void rehash();
    const std::string& unstored_canonical() const;
    static const std::unordered_set<std::string>& no_aliases();

    // Shared by the copies of a name and never changed once made: a change
    // makes a new set from a copy, in the order a copy keeps. Names are
    // copied into every identifier and every queued edit, and copying the
    // set itself cost an allocation per alias.
    std::shared_ptr<const std::unordered_set<std::string>> aliases_;
    std::string canonical_;
    std::string representative_;  // the family's representative; empty when it is canonical()
    std::size_t hash_ = 0;        // the hash of the representative; 0 without aliases
};

// The aliases in iteration order joined by "/".
std::ostream& operator<<(std::ostream& out, const BlockName& name);

// A name holding prefix + each alias of name; its canonical name is the
// smallest of these.
BlockName operator+(const std::string& prefix, const BlockName& name);

template <>
struct std::hash<BlockName> {
    std::size_t operator()(const BlockName& name) const { return name.hash(); }
};

// The block names the library knows by name. Inline, so that they are built
// before any static table of a unit that includes this header.
inline const BlockName MODSEL("MODSEL");
inline const BlockName SMINPUTS("SMINPUTS");
inline const BlockName VCKMIN("VCKMIN");
inline const BlockName UPMNSIN("UPMNSIN");
inline const BlockName MINPAR("MINPAR");
inline const BlockName THDM("THDM");
inline const BlockName MGCKM("MGCKM");
inline const BlockName MGUSER("MGUSER");
inline const BlockName EXTPAR("EXTPAR");
inline const BlockName MASS("MASS");
inline const BlockName NMIX("NMIX");
inline const BlockName NMNMIX("NMNMIX");
inline const BlockName UMIX("UMIX");
inline const BlockName VMIX("VMIX");
inline const BlockName NMAMIX("NMAMIX");
inline const BlockName NMHMIX("NMHMIX");
inline const BlockName NMSSMRUN("NMSSMRUN");
inline const BlockName STOPMIX("STOPMIX");
inline const BlockName SBOTMIX("SBOTMIX");
inline const BlockName STAUMIX("STAUMIX");
inline const BlockName ALPHA("ALPHA");
inline const BlockName HMIX("HMIX");
inline const BlockName GAUGE("GAUGE");
inline const BlockName MSOFT("MSOFT");
inline const BlockName AU("AU");
inline const BlockName AD("AD");
inline const BlockName AE("AE");
inline const BlockName YU{"YU", "UCOUPL"};
inline const BlockName YD{"YD", "DCOUPL"};
inline const BlockName YE{"YE", "LCOUPL", "YL"};
inline const BlockName FCINFO("FCINFO");
inline const BlockName FMODSEL("FMODSEL");
inline const BlockName FMASS("FMASS");
inline const BlockName FLIFE("FLIFE");
inline const BlockName FCONST("FCONST");
inline const BlockName FCONSTRATIO("FCONSTRATIO");
inline const BlockName FBAG("FBAG");
inline const BlockName FWCOEF("FWCOEF");
inline const BlockName IMFWCOEF("IMFWCOEF");
inline const BlockName FOBS("FOBS");
inline const BlockName FOBSERR("FOBSERR");
inline const BlockName FOBSSM("FOBSSM");
inline const BlockName FDIPOLE("FDIPOLE");
inline const BlockName FPARAM("FPARAM");
