// A message's data fields: each type found as added, and the errors the platform gives.
#include <Message.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The values are read from a copy, not from the message they were added to, so a copy that loses
// or changes a field fails here.
TEST(MessageFields, EachTypeIsFoundAsAddedAndCopiesCarryThem) {
  BMessage message(B_KEY_DOWN);
  ASSERT_EQ(message.AddBool("active", true), B_OK);
  ASSERT_EQ(message.AddInt8("byte", -7), B_OK);
  ASSERT_EQ(message.AddInt32("key", 0x3c), B_OK);
  ASSERT_EQ(message.AddInt32("key", -5), B_OK);  // a second value of the same name
  // 1 << 40 needs more than 32 bits; cut to an int32 it would come back as 0.
  ASSERT_EQ(message.AddInt64("when", int64(1) << 40), B_OK);
  ASSERT_EQ(message.AddFloat("be:wheel_delta_y", -1.5f), B_OK);
  ASSERT_EQ(message.AddString("bytes", "\xc3\xa9"), B_OK);
  ASSERT_EQ(message.AddPoint("where", BPoint(3.5f, -2)), B_OK);

  const BMessage copy(message);
  bool active = false;
  int8 byte = 0;
  int32 key = 0, second = 0;
  int64 when = 0;
  float delta = 0;
  const char* bytes = nullptr;
  BPoint where;
  EXPECT_EQ(copy.FindBool("active", &active), B_OK);
  EXPECT_EQ(copy.FindInt8("byte", &byte), B_OK);
  EXPECT_EQ(copy.FindInt32("key", &key), B_OK);
  // Index 1 asks for the second value added under the name, -5; the call without an index gives
  // the first, 0x3c.
  EXPECT_EQ(copy.FindInt32("key", 1, &second), B_OK);
  EXPECT_EQ(copy.FindInt64("when", &when), B_OK);
  EXPECT_EQ(copy.FindFloat("be:wheel_delta_y", &delta), B_OK);
  EXPECT_EQ(copy.FindString("bytes", &bytes), B_OK);
  EXPECT_EQ(copy.FindPoint("where", &where), B_OK);
  EXPECT_TRUE(active);
  EXPECT_EQ(byte, -7);
  EXPECT_EQ(key, 0x3c);
  EXPECT_EQ(second, -5);
  EXPECT_EQ(when, int64(1) << 40);
  EXPECT_EQ(delta, -1.5f);
  ASSERT_NE(bytes, nullptr);
  EXPECT_STREQ(bytes, "\xc3\xa9");
  EXPECT_EQ(where, BPoint(3.5f, -2));
  EXPECT_EQ(copy.what, uint32(B_KEY_DOWN));
}

// Both outputs start at 99, a value no field holds, so a failing call that writes to them shows in
// the last two checks.
TEST(MessageFields, MissingNamesWrongTypesAndIndicesLeaveTheOutputAlone) {
  BMessage message;
  ASSERT_EQ(message.AddInt32("key", 1), B_OK);
  // The name already holds an int32, and one name keeps one type, so the float is refused.
  EXPECT_EQ(message.AddFloat("key", 1), B_BAD_TYPE);
  EXPECT_EQ(message.AddString("bytes", nullptr), B_BAD_VALUE);
  int32 value = 99;
  float number = 99;
  EXPECT_EQ(message.FindInt32("modifiers", &value), B_NAME_NOT_FOUND);
  // With one value stored, only index 0 exists: 1 is just past the end and -1 just before the
  // start.
  EXPECT_EQ(message.FindInt32("key", 1, &value), B_BAD_INDEX);
  EXPECT_EQ(message.FindInt32("key", -1, &value), B_BAD_INDEX);
  EXPECT_EQ(message.FindFloat("key", &number), B_BAD_TYPE);
  EXPECT_EQ(message.FindInt32(nullptr, &value), B_BAD_VALUE);
  EXPECT_EQ(value, 99);
  EXPECT_EQ(number, 99);
}

}  // namespace
