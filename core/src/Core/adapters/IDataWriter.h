#pragma once

// Port of the writers that turn a source object into a destination.
template <class Dest, class Src>
class IDataWriter {
public:
    virtual void write(Dest dest, Src src) = 0;
    virtual ~IDataWriter() = default;
};
