#pragma once

#include "Common/Mapper/GenericMapperNoExt.h"
#include "Common/Mapper/QCDOrder.h"

// Names of the QCD orders ("None", "LO", "NLO", "NNLO").
class OrderMapper : public GenericMapperNoExt<QCDOrderTag, QCDOrder, order_mapping> {};
