#include "Common/Mapper/QCDOrder.h"

const std::map<QCDOrder, std::string>& order_mapping() {
    static const std::map<QCDOrder, std::string> names{
        {QCDOrder::NONE, "None"},
        {QCDOrder::LO,   "LO"},
        {QCDOrder::NLO,  "NLO"},
        {QCDOrder::NNLO, "NNLO"},
    };
    return names;
}

namespace {
// Built while the library loads, before any worker thread reads it.
[[maybe_unused]] const auto& qcdorder_filled_at_load = order_mapping();
}  // namespace
