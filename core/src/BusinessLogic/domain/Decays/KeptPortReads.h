#pragma once

#include "BusinessLogic/domain/ObservablePortsConfig.h"
#include "Math/domain/linalg/scalar.h"

#include <cstdint>
#include <memory>
#include <vector>

class Block;
class Parameter;

// The values a computation read through a parameter port, each with the
// database entry that held it, so that what it computed may be kept while
// every one of those entries holds the same bits: a check that costs a
// pointer and a comparison per value where reading again costs a lookup by
// name. Used where the port is the database and the computation reads
// values by identifier only (a form-factor fit read at every load while an
// entry beside it, in the same block, moves).
//
// Stands only while the thread reads the same runtime context through the
// same port and no entry or block was stored, replaced or taken out since
// the reads (DatabaseChanges::structure): under those, each identifier still
// names the entry recorded, and asking that entry (its block brought up to
// date, as a lookup does) is the read the port would make.
class KeptPortReads {
public:
    // A port that passes every read on to `port` and, until stopped,
    // records the value reads by identifier into `record`; any other kind of
    // read leaves the record unable to stand. What holds the recorder after
    // the reads (a calculator keeps its port) reads through it unrecorded.
    class Recorder final : public ObsParameterPort {
    public:
        Recorder(std::shared_ptr<ObsParameterPort> port, KeptPortReads& record);
        scalar_t operator()(const ParamId& id, DataType what) override;
        scalar_t operator()(const std::string& block, const LhaID& index, DataType what) const override;
        std::shared_ptr<Parameter> get_parameter(const ParamId& id) const override;
        // Reads no value: the record stands as it did (an entry stored or
        // taken out since moves the structure it is checked against).
        bool holds(const ParamId& id) const override;
        void stop() { record = nullptr; }

    private:
        void drop() const;
        std::shared_ptr<ObsParameterPort> port;
        KeptPortReads* record;
    };

    // Starts a new record of reads through `port`.
    void begin(const ObsParameterPort& port);
    // Whether every value recorded would be read again with the same bits
    // through `port`. False for an empty or broken record.
    bool still_holds(const ObsParameterPort& port) const;

private:
    struct Read {
        std::weak_ptr<Block> block;
        std::weak_ptr<Parameter> entry;
        scalar_t value;
    };
    void add(const ObsParameterPort& port, const ParamId& id, const scalar_t& value);
    void drop() { usable = false; }

    std::vector<Read> reads;
    const ObsParameterPort* through = nullptr;
    const void* runtime_context = nullptr;
    std::uint64_t structure = 0;
    bool usable = false;
};
