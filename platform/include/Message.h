// A message: its 32-bit `what` code and named data fields, each holding one or more
// values of one type.
#pragma once

#include <AppDefs.h>
#include <Point.h>
#include <SupportDefs.h>
#include <TypeConstants.h>

#include <string>
#include <vector>

class BMessage {
 public:
  uint32 what = 0;

  BMessage() = default;
  explicit BMessage(uint32 code) : what(code) {}
  BMessage(const BMessage&) = default;
  BMessage& operator=(const BMessage&) = default;
  virtual ~BMessage() = default;

  // Adding to a name that holds another type fails with B_BAD_TYPE.
  status_t AddBool(const char* name, bool value);
  status_t AddInt8(const char* name, int8 value);
  status_t AddInt32(const char* name, int32 value);
  status_t AddInt64(const char* name, int64 value);
  status_t AddFloat(const char* name, float value);
  status_t AddString(const char* name, const char* string);
  status_t AddPoint(const char* name, BPoint point);

  // Removes every value of the name; B_NAME_NOT_FOUND when there is none.
  status_t RemoveName(const char* name);

  // B_NAME_NOT_FOUND, B_BAD_TYPE or B_BAD_INDEX when there is no such value; the
  // output is left unchanged then. A found string lives as long as the message.
  status_t FindBool(const char* name, bool* value) const;
  status_t FindBool(const char* name, int32 index, bool* value) const;
  status_t FindInt8(const char* name, int8* value) const;
  status_t FindInt8(const char* name, int32 index, int8* value) const;
  status_t FindInt32(const char* name, int32* value) const;
  status_t FindInt32(const char* name, int32 index, int32* value) const;
  status_t FindInt64(const char* name, int64* value) const;
  status_t FindInt64(const char* name, int32 index, int64* value) const;
  status_t FindFloat(const char* name, float* value) const;
  status_t FindFloat(const char* name, int32 index, float* value) const;
  status_t FindString(const char* name, const char** string) const;
  status_t FindString(const char* name, int32 index, const char** string) const;
  status_t FindPoint(const char* name, BPoint* point) const;
  status_t FindPoint(const char* name, int32 index, BPoint* point) const;

 private:
  struct Field {
    std::string name;
    type_code type;
    std::vector<std::string> values;  // each value's bytes
  };
  status_t Add(const char* name, type_code type, const void* data, size_t size);
  status_t Find(const char* name, type_code type, int32 index, const std::string** value) const;
  // Copies a value of `size` bytes out, where `value` is not null.
  status_t FindFixed(const char* name, type_code type, int32 index, void* value, size_t size) const;
  std::vector<Field> fFields;
};
