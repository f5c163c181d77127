#pragma once

#include <ostream>
#include <string>

// The blocks inserted into MARTY's example main to make the numeric program:
// command line, parameter reading and coefficient output (the split pieces
// of C9, CP9 and CP10 when bsmOnly).
class MartyFileWriter {
public:
    // mode: the task's generation mode, which names its default files.
    MartyFileWriter(std::string wilsonName, std::string modelName, bool bsmOnly, bool targetModel, std::string mode);

    void add_argpars(std::ostream& out) const;
    void add_input_reader(std::ostream& out) const;
    void add_output_writer(std::ostream& out) const;
    // False for C10 and CP10, whose LoopTools scale must keep its default.
    bool should_set_mudim() const;

private:
    void add_split_output(std::ostream& out) const;

    std::string wilsonName;
    std::string modelName;
    bool bsmOnly;
    bool targetModel;
    std::string mode;
};
