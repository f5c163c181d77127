/*
 * Remembers the values a computation read through a port and later tells whether reading them
 * again would give the same bits. begin notes the port, the runtime context and the database
 * structure; the recorder then forwards each read and has value reads by identifier added with
 * their entry and block. still_holds compares all of this with the present state. A read that
 * cannot be tied to an entry spoils the record until the next begin.
 */
#include "BusinessLogic/domain/Decays/KeptPortReads.h"

#include "Core/domain/Block.h"
#include "Core/domain/DatabaseChanges.h"
#include "Core/domain/Parameter.h"
#include "Core/domain/ParameterServices.h"

#include <cstring>
#include <exception>
#include <utility>

namespace kept_port_reads {

// Bits rather than ==: a NaN matches the same NaN, which == would deny, while 0.0 and -0.0 count
// as different.
bool same_bits(const scalar_t& a, const scalar_t& b) {
    const double x[2] = {a.real(), a.imag()};
    const double y[2] = {b.real(), b.imag()};
    return std::memcmp(x, y, sizeof x) == 0;
}

}  // namespace kept_port_reads

KeptPortReads::Recorder::Recorder(std::shared_ptr<ObsParameterPort> port, KeptPortReads& record)
    : port(std::move(port)), record(&record) {}

void KeptPortReads::Recorder::drop() const {
    if (record != nullptr) {
        record->drop();
    }
}

scalar_t KeptPortReads::Recorder::operator()(const ParamId& id, DataType what) {
    const scalar_t value = (*port)(id, what);
    if (record != nullptr && what == DataType::VALUE) {
        record->add(*port, id, value);
    } else {
        drop();
    }
    return value;
}

scalar_t KeptPortReads::Recorder::operator()(const std::string& block, const LhaID& index, DataType what) const {
    drop();
    return (*port)(block, index, what);
}

std::shared_ptr<Parameter> KeptPortReads::Recorder::get_parameter(const ParamId& id) const {
    drop();
    return port->get_parameter(id);
}

bool KeptPortReads::Recorder::holds(const ParamId& id) const { return port->holds(id); }

void KeptPortReads::begin(const ObsParameterPort& port) {
    reads.clear();
    through = &port;
    // Taken before the reads: a read that stores entries (a dependent block
    // brought up to date) makes the record fail its first check, once.
    runtime_context = ParameterServices::current_context();
    structure = DatabaseChanges::structure();
    usable = true;
}

void KeptPortReads::add(const ObsParameterPort& port, const ParamId& id, const scalar_t& value) {
    // A Wilson coefficient nobody set reads as zero without an entry.
    if (!usable || id.parameter_type() == ParameterType::WILSON) {
        drop();
        return;
    }
    std::shared_ptr<Parameter> entry;
    try {
        entry = port.get_parameter(id);
    } catch (const std::exception&) {
        entry = nullptr;
    }
    std::shared_ptr<Block> block = entry ? entry->get_owner_block().lock() : nullptr;
    // The value the port returned must be the one its entry holds; if the port supplied it in some
    // other way, watching the entry would prove nothing about the next read.
    if (!entry || !block || !kept_port_reads::same_bits(entry->get_val(), value)) {
        drop();
        return;
    }
    reads.push_back(Read{block, entry, value});
}

bool KeptPortReads::still_holds(const ObsParameterPort& port) const {
    if (!usable || reads.empty() || through != &port ||
        runtime_context != ParameterServices::current_context() || structure != DatabaseChanges::structure()) {
        return false;
    }
    for (const Read& read : reads) {
        const std::shared_ptr<Block> block = read.block.lock();
        const std::shared_ptr<Parameter> entry = read.entry.lock();
        if (!block || !entry) {
            return false;
        }
        // Must come before get_val, or a stale value could pass as unchanged. The update may
        // itself store entries, hence the second look at the structure, after which the recorded
        // entries may no longer be the ones the identifiers name.
        block->ensure_up_to_date();
        if (structure != DatabaseChanges::structure() ||
            !kept_port_reads::same_bits(entry->get_val(), read.value)) {
            return false;
        }
    }
    return true;
}
