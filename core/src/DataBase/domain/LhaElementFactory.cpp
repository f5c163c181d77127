#include "DataBase/domain/LhaElementFactory.h"

#include "DataBase/domain/LhaElement.h"

std::shared_ptr<AbstractElement> LhaElementFactory::createElement(const Prototype& prototype,
                                                                  const std::vector<std::string>& row) {
    if (prototype.block == "FCINFO" || prototype.block == "FMODSEL" || prototype.block == "SPINFO") {
        return std::make_shared<LhaElement<std::string>>(prototype, row);
    }
    return std::make_shared<LhaElement<double>>(prototype, row);
}
