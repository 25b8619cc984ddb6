// sim_element_bits_test.cpp — record items and array elements cut from and placed into raw values.
#include <gtest/gtest.h>

#include "simulator/device_core/element_bits.hpp"

namespace {

using sim::bits::Bytes;

struct CutCase {
  const char* name;
  Bytes value;
  long long total, bitOffs, bitLen;
  Bytes element;
};

const CutCase kCut[] = {
    // a 3-bit item at offset 0 of a 16-bit record: the low byte with its upper 5 bits cleared
    {"low_item", {0x12, 0x34}, 16, 0, 3, {0x04}},
    // a 4-bit item in the upper nibble of an 8-bit record: shifted down, zero bits above it
    {"upper_nibble", {0xAB}, 8, 4, 4, {0x0A}},
    {"whole_byte_item", {0x12, 0x34}, 16, 8, 8, {0x12}},
    {"item_across_bytes", {0x12, 0x34}, 16, 4, 8, {0x23}},
    {"sixteen_bit_item", {0xDE, 0xAD, 0xBE, 0xEF}, 32, 8, 16, {0xAD, 0xBE}},
    // 1-bit array elements: element 1 is the most significant bit
    {"bool_element_1", {0x80}, 8, 7, 1, {0x01}},
    {"bool_element_2", {0x80}, 8, 6, 1, {0x00}},
    {"bool_element_8", {0x01}, 8, 0, 1, {0x01}},
    // a 7-bit item next to a 1-bit one (the demo filter record)
    {"seven_bit_item", {0x88, 0x00, 0xFA, 0x00}, 32, 24, 7, {0x08}},
    // a value shorter than the variable: bits it does not reach read as zero
    {"short_value", {0xFF}, 16, 0, 8, {0x00}},
    {"empty_element", {0xFF}, 8, 0, 0, {}},
};

class CutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutTest, CutsRightAligned) {
  const CutCase& c = GetParam();
  EXPECT_EQ(sim::bits::cutElement(c.value.data(), c.value.size(), c.total, c.bitOffs, c.bitLen), c.element);
}

INSTANTIATE_TEST_SUITE_P(Elements, CutTest, ::testing::ValuesIn(kCut),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ArrayOffset, ElementOneIsLeftmost) {
  EXPECT_EQ(sim::bits::arrayBitOffset(4, 8, 1), 24);
  EXPECT_EQ(sim::bits::arrayBitOffset(4, 8, 4), 0);
  EXPECT_LT(sim::bits::arrayBitOffset(4, 8, 5), 0);
}

TEST(BytesFor, RoundsUp) {
  EXPECT_EQ(sim::bits::bytesFor(0), 0);
  EXPECT_EQ(sim::bits::bytesFor(1), 1);
  EXPECT_EQ(sim::bits::bytesFor(8), 1);
  EXPECT_EQ(sim::bits::bytesFor(9), 2);
}

struct PutCase {
  const char* name;
  Bytes frame;
  long long total, bitOffs, bitLen;
  Bytes src;
  long long srcEnd;  // -1: the end of src
  Bytes result;
};

const PutCase kPut[] = {
    // an element value given alone replaces only its own bits
    {"low_nibble", {0xFF, 0xFF}, 16, 0, 4, {0x05}, -1, {0xFF, 0xF5}},
    {"upper_nibble", {0x00}, 8, 4, 4, {0x0C}, -1, {0xC0}},
    {"across_bytes", {0x00, 0x00}, 16, 4, 8, {0xAB}, -1, {0x0A, 0xB0}},
    // a value given in more bytes than the element needs: its least significant bits count
    {"wide_value", {0x00}, 8, 0, 3, {0xFF, 0xFD}, -1, {0x05}},
    {"bool_element_1", {0x00}, 8, 7, 1, {0x01}, -1, {0x80}},
    // from a whole record: the element's own positions in the source
    {"from_whole_record", {0x11, 0x22}, 16, 8, 8, {0xAA, 0xBB}, 8, {0xAA, 0x22}},
    {"from_whole_record_low", {0x11, 0x22}, 16, 0, 8, {0xAA, 0xBB}, 16, {0x11, 0xBB}},
    // a short source: missing bits are zero
    {"short_source", {0xFF, 0xFF}, 16, 0, 16, {0x12}, -1, {0x00, 0x12}},
};

class PutTest : public ::testing::TestWithParam<PutCase> {};

TEST_P(PutTest, ReplacesOnlyTheElement) {
  const PutCase& c = GetParam();
  Bytes frame = c.frame;
  long long srcEnd = c.srcEnd < 0 ? static_cast<long long>(c.src.size()) * 8 : c.srcEnd;
  sim::bits::putElement(frame, c.total, c.bitOffs, c.bitLen, c.src.data(), c.src.size(), srcEnd);
  EXPECT_EQ(frame, c.result);
}

INSTANTIATE_TEST_SUITE_P(Elements, PutTest, ::testing::ValuesIn(kPut),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PutElement, PutThenCutGivesTheElementBack) {
  Bytes frame(4, 0x5A);
  const Bytes value{0x01, 0x23};
  sim::bits::putElement(frame, 32, 5, 13, value.data(), value.size(), 16);
  EXPECT_EQ(sim::bits::cutElement(frame.data(), frame.size(), 32, 5, 13), value);
  // the bits around the element are untouched
  EXPECT_EQ(sim::bits::cutElement(frame.data(), frame.size(), 32, 0, 5),
            sim::bits::cutElement(Bytes(4, 0x5A).data(), 4, 32, 0, 5));
  EXPECT_EQ(frame[0], 0x5A);
}

TEST(PutElement, RefusesAnElementOutsideTheFrame) {
  Bytes frame(1, 0);
  const Bytes src{0xFF};
  EXPECT_THROW(sim::bits::putElement(frame, 16, 0, 8, src.data(), 1, 8), sim::bits::LayoutError);
  EXPECT_THROW(sim::bits::putElement(frame, 8, 4, 8, src.data(), 1, 8), sim::bits::LayoutError);
  EXPECT_THROW(sim::bits::putElement(frame, 8, 0, -1, src.data(), 1, 8), sim::bits::LayoutError);
  EXPECT_EQ(frame, Bytes{0});
}

}  // namespace
