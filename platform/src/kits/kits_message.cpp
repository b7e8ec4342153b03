// A message's named data fields.
#include <Message.h>

#include <algorithm>
#include <cstring>

// Keeps a list of named fields, each with one type and a row of values held as raw bytes. The
// typed Add methods turn their argument into bytes for Add, and the typed Find methods get the
// stored bytes back through Find, directly or by way of FindFixed. Names are searched from the
// front, and Add never makes a second field of the same name, so a name stands for one field.
// Removing a name drops all its values.
status_t BMessage::RemoveName(const char* name) {
  if (name == nullptr)
    return B_BAD_VALUE;
  const auto named = [&](const Field& field) { return field.name == name; };
  // remove_if moves the kept fields to the front and returns where they stop; if that is still the
  // end, nothing matched.
  const auto end = std::remove_if(fFields.begin(), fFields.end(), named);
  if (end == fFields.end())
    return B_NAME_NOT_FOUND;
  fFields.erase(end, fFields.end());
  return B_OK;
}

status_t BMessage::Add(const char* name, type_code type, const void* data, size_t size) {
  if (name == nullptr || data == nullptr)
    return B_BAD_VALUE;
  // The length is given, so zero bytes inside the data are kept, and the caller's buffer is free
  // once this returns.
  std::string value(static_cast<const char*>(data), size);
  for (Field& field : fFields) {
    if (field.name != name)
      continue;
    // The first value fixes the field's type. Adding an int32 to a name that holds strings fails
    // and leaves the message as it was.
    if (field.type != type)
      return B_BAD_TYPE;
    field.values.push_back(std::move(value));
    return B_OK;
  }
  // A new name starts a field whose only value has index 0; later calls with that name append 1, 2
  // and so on.
  fFields.push_back({name, type, {std::move(value)}});
  return B_OK;
}

// Gives out a pointer to the stored bytes, not a copy, and writes `*value` only on B_OK. The type
// is checked before the index, so a wrong type is reported even when the index is out of range
// too.
status_t BMessage::Find(const char* name, type_code type, int32 index,
                        const std::string** value) const {
  if (name == nullptr)
    return B_BAD_VALUE;
  for (const Field& field : fFields) {
    if (field.name != name)
      continue;
    if (field.type != type)
      return B_BAD_TYPE;
    // With two values, indexes 0 and 1 are found and 2 is B_BAD_INDEX.
    if (index < 0 || static_cast<size_t>(index) >= field.values.size())
      return B_BAD_INDEX;
    *value = &field.values[static_cast<size_t>(index)];
    return B_OK;
  }
  return B_NAME_NOT_FOUND;
}

status_t BMessage::FindFixed(const char* name, type_code type, int32 index, void* value,
                             size_t size) const {
  const std::string* bytes = nullptr;
  const status_t status = Find(name, type, index, &bytes);
  // A null `value` turns the call into a test of whether the value is there.
  if (status == B_OK && value != nullptr)
    std::memcpy(value, bytes->data(), size);
  return status;
}

status_t BMessage::AddBool(const char* name, bool value) {
  // One byte of 0 or 1, whatever size the compiler gives bool.
  const uint8 byte = value ? 1 : 0;
  return Add(name, B_BOOL_TYPE, &byte, 1);
}
status_t BMessage::AddInt8(const char* name, int8 value) {
  return Add(name, B_INT8_TYPE, &value, sizeof value);
}
status_t BMessage::AddInt32(const char* name, int32 value) {
  return Add(name, B_INT32_TYPE, &value, sizeof value);
}
status_t BMessage::AddInt64(const char* name, int64 value) {
  return Add(name, B_INT64_TYPE, &value, sizeof value);
}
status_t BMessage::AddFloat(const char* name, float value) {
  return Add(name, B_FLOAT_TYPE, &value, sizeof value);
}
status_t BMessage::AddPoint(const char* name, BPoint point) {
  // x then y, the order FindPoint reads them in, so the stored bytes do not depend on the layout
  // of BPoint.
  const float xy[2] = {point.x, point.y};
  return Add(name, B_POINT_TYPE, xy, sizeof xy);
}

// Stored with its terminating zero, so that the value found is a C string.
status_t BMessage::AddString(const char* name, const char* string) {
  // Checked here because strlen would read the pointer before Add could refuse it.
  if (string == nullptr)
    return B_BAD_VALUE;
  // "abc" is stored as 4 bytes.
  return Add(name, B_STRING_TYPE, string, std::strlen(string) + 1);
}

status_t BMessage::FindBool(const char* name, int32 index, bool* value) const {
  const std::string* bytes = nullptr;
  const status_t status = Find(name, B_BOOL_TYPE, index, &bytes);
  if (status == B_OK && value != nullptr)
    *value = (*bytes)[0] != 0;
  return status;
}

// sizeof does not evaluate its operand, so a null `value` is not read here or in the methods
// below.
status_t BMessage::FindInt8(const char* name, int32 index, int8* value) const {
  return FindFixed(name, B_INT8_TYPE, index, value, sizeof *value);
}
status_t BMessage::FindInt32(const char* name, int32 index, int32* value) const {
  return FindFixed(name, B_INT32_TYPE, index, value, sizeof *value);
}
status_t BMessage::FindInt64(const char* name, int32 index, int64* value) const {
  return FindFixed(name, B_INT64_TYPE, index, value, sizeof *value);
}
status_t BMessage::FindFloat(const char* name, int32 index, float* value) const {
  return FindFixed(name, B_FLOAT_TYPE, index, value, sizeof *value);
}

// The string found lies inside the message. Adding or removing fields may move or free it, so
// callers copy what they need to keep.
status_t BMessage::FindString(const char* name, int32 index, const char** string) const {
  const std::string* bytes = nullptr;
  const status_t status = Find(name, B_STRING_TYPE, index, &bytes);
  if (status == B_OK && string != nullptr)
    *string = bytes->data();
  return status;
}

status_t BMessage::FindPoint(const char* name, int32 index, BPoint* point) const {
  const std::string* bytes = nullptr;
  const status_t status = Find(name, B_POINT_TYPE, index, &bytes);
  if (status == B_OK && point != nullptr) {
    float xy[2];
    // Copied because the byte storage need not be aligned for floats.
    std::memcpy(xy, bytes->data(), sizeof xy);
    *point = BPoint(xy[0], xy[1]);
  }
  return status;
}

// The forms without an index read the first value.
status_t BMessage::FindBool(const char* name, bool* value) const {
  return FindBool(name, 0, value);
}
status_t BMessage::FindInt8(const char* name, int8* value) const {
  return FindInt8(name, 0, value);
}
status_t BMessage::FindInt32(const char* name, int32* value) const {
  return FindInt32(name, 0, value);
}
status_t BMessage::FindInt64(const char* name, int64* value) const {
  return FindInt64(name, 0, value);
}
status_t BMessage::FindFloat(const char* name, float* value) const {
  return FindFloat(name, 0, value);
}
status_t BMessage::FindString(const char* name, const char** string) const {
  return FindString(name, 0, string);
}
status_t BMessage::FindPoint(const char* name, BPoint* point) const {
  return FindPoint(name, 0, point);
}
