/*
 * Turns a mapping file into a named adapter, giving the same name to the database and to the
 * adapter around it.
 */
#include "ExternalIntegration/MartyInterface/adapters/DefaultMappingAdapterFactory.h"

#include "DataBase/adapters/JsonParamMappingAdapter.h"
#include "DataBase/adapters/JsonParser.h"
#include "ExternalIntegration/MartyInterface/adapters/DefaultMappingDatabaseAdapter.h"

std::shared_ptr<IMappingDatabaseAdapter> DefaultMappingAdapterFactory::create(
    const std::string& name, const std::string& path, std::shared_ptr<IParamMappingSource> source) const {
    // The default must be set before the database is built, since that receives the source.
    if (!source) source = std::make_shared<JsonParamMappingAdapter>(std::make_shared<JSONParser>());
    auto database = std::make_shared<MappingDatabase>(name, path, source);
    return std::make_shared<DefaultMappingDatabaseAdapter>(name, std::move(database));
}
