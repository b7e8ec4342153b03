// The cursor object: an id the server shows its arrow for, or nothing.
#include <Cursor.h>

BCursor::BCursor(BCursorID id) : fID(id) {}

BCursor::~BCursor() = default;

status_t BCursor::InitCheck() const {
  return B_OK;
}

bool BCursor::operator==(const BCursor& other) const {
  return fID == other.fID;
}

bool BCursor::operator!=(const BCursor& other) const {
  return !(*this == other);
}
