#include "Core/domain/Parameter.h"
#include "Core/domain/ParamSrc.h"
#include "PhysicalModel/domain/WCoef/SourceIds.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Each entry holds a number of its own, so that a read reaching a neighbour
// (entry and sub swapped, an index off by one, the wrong block or type) is
// seen. Only which entry a read reaches matters.
namespace source_ids_test {

std::shared_ptr<Parameter> entry(const ParamId& id, double v) {
    return std::make_shared<Parameter>(id, scalar_t(v), scalar_t(0.0), scalar_t(0.0));
}

// WILSON "BLOCK_A" one-part entries 0..70 and two-part entries {a, b} with
// a, b in 0..9, the same entries of "BLOCK_B", and SM "BLOCK_A" entry 5.
ParamSrc::Map entries() {
    ParamSrc::Map map;
    auto put = [&map](ParameterType type, const char* block, const LhaID& index, double v) {
        const ParamId id(type, BlockName(block), index);
        map[id] = entry(id, v);
    };
    for (long i = 0; i <= 70; ++i) {
        put(ParameterType::WILSON, "BLOCK_A", LhaID{i}, 1000.0 + static_cast<double>(i));
        put(ParameterType::WILSON, "BLOCK_B", LhaID{i}, 3000.0 + static_cast<double>(i));
    }
    for (long a = 0; a <= 9; ++a) {
        for (long b = 0; b <= 9; ++b) {
            put(ParameterType::WILSON, "BLOCK_A", LhaID{a, b}, 2000.0 + static_cast<double>(10 * a + b));
            put(ParameterType::WILSON, "BLOCK_B", LhaID{a, b}, 4000.0 + static_cast<double>(10 * a + b));
        }
    }
    put(ParameterType::SM, "BLOCK_A", LhaID{5}, -5.0);
    return map;
}

// Every kept entry and the ones on either side of the kept ranges read what
// the read by block text reads.
TEST(SourceIds, ReadsTheEntryTheTextReadReaches) {
    const ParamSrc::Map map = entries();
    const ParamSrc src(map, "source ids");
    const SourceIds a(ParameterType::WILSON, "BLOCK_A");
    const SourceIds b(ParameterType::WILSON, "BLOCK_B");
    const SourceIds sm(ParameterType::SM, "BLOCK_A");
    for (long i = 0; i <= 70; ++i) {
        EXPECT_EQ(a.read(src, i), scalar_t(1000.0 + static_cast<double>(i))) << i;
        EXPECT_EQ(b.read(src, i), scalar_t(3000.0 + static_cast<double>(i))) << i;
        EXPECT_EQ(a.read(src, i), src.get_val(ParameterType::WILSON, "BLOCK_A", static_cast<int>(i))) << i;
    }
    for (long x = 0; x <= 9; ++x) {
        for (long y = 0; y <= 9; ++y) {
            EXPECT_EQ(a.read(src, x, y), scalar_t(2000.0 + static_cast<double>(10 * x + y))) << x << ", " << y;
            EXPECT_EQ(b.read(src, x, y), scalar_t(4000.0 + static_cast<double>(10 * x + y))) << x << ", " << y;
            EXPECT_EQ(a.read(src, x, y), src.get_val(ParameterType::WILSON, "BLOCK_A", {x, y})) << x << ", " << y;
        }
    }
    EXPECT_EQ(sm.read(src, 5), scalar_t(-5.0));
}

// A missing entry, kept or made at the read, fails with the message of the
// read by block text.
TEST(SourceIds, AMissingEntryFailsAsTheTextReadFails) {
    const ParamSrc::Map map = entries();
    const ParamSrc src(map, "source ids");
    const SourceIds sm(ParameterType::SM, "BLOCK_A");
    const SourceIds none(ParameterType::WILSON, "BLOCK_C");
    auto message = [](auto read) {
        try {
            read();
        } catch (const std::invalid_argument& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    const struct Case {
        const char* name;
        std::string got;
        std::string expected;
    } cases[] = {
        {"kept, other type", message([&] { sm.read(src, 6); }),
         message([&] { src.get_val(ParameterType::SM, "BLOCK_A", 6); })},
        {"kept, other block", message([&] { none.read(src, 3, 1); }),
         message([&] { src.get_val(ParameterType::WILSON, "BLOCK_C", {3, 1}); })},
        {"made at the read", message([&] { none.read(src, 100); }),
         message([&] { src.get_val(ParameterType::WILSON, "BLOCK_C", 100); })},
        {"made at the read, two parts", message([&] { none.read(src, 2, -1); }),
         message([&] { src.get_val(ParameterType::WILSON, "BLOCK_C", {2, -1}); })},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got.rfind("Missing source Parameter '", 0), 0u) << c.name << ": " << c.got;
        EXPECT_EQ(c.got, c.expected) << c.name;
    }
}

// The identifiers are made at their first read: threads that read the same
// entries for the first time together each reach the entry the text read
// reaches, and a later read reaches it again.
TEST(SourceIds, ThreadsReadingAnEntryFirstTogetherReachTheSameEntry) {
    const ParamSrc::Map map = entries();
    const ParamSrc src(map, "source ids");
    const SourceIds a(ParameterType::WILSON, "BLOCK_A");
    constexpr int kThreads = 8;
    std::vector<std::vector<scalar_t>> seen(kThreads);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (long i = 0; i < 64; ++i) seen[t].push_back(a.read(src, i));
                for (long x = 0; x < 8; ++x) {
                    for (long y = 0; y < 8; ++y) seen[t].push_back(a.read(src, x, y));
                }
            });
        }
    }
    std::vector<scalar_t> expected;
    for (long i = 0; i < 64; ++i) expected.push_back(src.get_val(ParameterType::WILSON, "BLOCK_A", static_cast<int>(i)));
    for (long x = 0; x < 8; ++x) {
        for (long y = 0; y < 8; ++y) expected.push_back(src.get_val(ParameterType::WILSON, "BLOCK_A", {x, y}));
    }
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t], expected) << "thread " << t;
    EXPECT_EQ(a.read(src, 7), scalar_t(1007.0));
    EXPECT_EQ(a.read(src, 7, 3), scalar_t(2073.0));
}

}  // namespace source_ids_test
