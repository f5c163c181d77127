#pragma once

#include "Common/Mapper/DynamicRegistry.h"
#include "Common/Mapper/NameTableMapper.h"
#include "Common/Mapper/SymbolId.h"

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The external identifier of a vocabulary that has none.
struct NoExternal {
    friend bool operator==(NoExternal, NoExternal) { return true; }
};

struct NoExternalHash {
    std::size_t operator()(NoExternal) const noexcept { return 0; }
};

// Mapper of a closed vocabulary (orders, models, bases, scales ...): names
// only, kept in a registry of names so that scripts see one interface.
template <class Tag, class Enum, const std::map<Enum, std::string>& (*NameTable)()>
class GenericMapperNoExt : public NameTableMapper<Enum, NameTable> {
public:
    using Id = SymbolId<Tag>;
    using Registry = DynamicRegistry<Tag, NoExternal, NoExternalHash>;

    // Filled with the table's names while it is constructed (thread-safe
    // initialisation of the static).
    static Registry& registry() {
        struct Builtins : Registry {
            Builtins() { this->register_builtins(NameTable(), std::map<Enum, NoExternal>{}); }
        };
        static Builtins instance;
        return instance;
    }

    static void ensure_builtin_registered() { (void)registry(); }

    // The identifier holding the registered spelling of `name`;
    // std::runtime_error "unknown" when there is none.
    static Id id_of(std::string_view name) { return registry().id_of(name); }

    static std::string canonical(const Id& id) { return id.name; }

    static std::vector<std::string> get_str_all() { return registry().names(); }
};
