#pragma once

#include "Common/Mapper/DynamicRegistry.h"
#include "Common/Mapper/NameTableMapper.h"
#include "Common/Mapper/SymbolId.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Mapper of an open vocabulary (observables, decays, coefficients, groups):
// the built-in names of `NameTable`, with the external identifiers of
// `ExtTable`, plus whatever scripts register at run time.
template <class Tag, class Enum, class Ext, class Hash,
          const std::map<Enum, std::string>& (*NameTable)(),
          const std::map<Enum, Ext>& (*ExtTable)()>
class GenericMapperWithExt : public NameTableMapper<Enum, NameTable> {
public:
    using Id = SymbolId<Tag>;
    using Registry = DynamicRegistry<Tag, Ext, Hash>;

    // The process-wide registry. The built-in names are entered while it is
    // constructed, under the thread-safe initialisation of the static, so no
    // reader can ever see a half-filled registry. A name met twice in the
    // table keeps its first row.
    static Registry& registry() {
        struct Builtins : Registry {
            Builtins() { this->register_builtins(NameTable(), ExtTable()); }
        };
        static Builtins instance;
        return instance;
    }

    static void ensure_builtin_registered() { (void)registry(); }

    // The identifier of a registered name or alias, holding the canonical
    // name; std::runtime_error "unknown" when nothing is registered under it.
    static Id id_of(std::string_view name) { return registry().id_of(name); }

    static std::optional<Id> from_external(const Ext& external) {
        if (auto canonical = registry().find_external(external)) {
            return Id(std::move(*canonical));
        }
        return std::nullopt;
    }

    static std::optional<Ext> external_of(const Id& id) {
        auto entry = registry().lookup(id.name);
        return entry ? entry->external : std::nullopt;
    }

    // The built-in enumerator of `id`; none for identifiers added at run time.
    static std::optional<Enum> enum_of(const Id& id) { return NameTableMapper<Enum, NameTable>::find_enum(id.name); }

    static Id to_id(Enum value) { return Id(NameTable().at(value)); }

    static std::string canonical(const Id& id) { return id.name; }

    static std::vector<std::string> get_str_all() { return registry().names(); }

    // Registers a name defined by a script, with its aliases and external
    // identifier; false when `canonical` is a built-in name.
    static bool register_custom(const std::string& canonical, std::vector<std::string> aliases,
                                std::optional<Ext> external) {
        return registry().register_id(Id(canonical), std::move(aliases), std::move(external), false);
    }
};
