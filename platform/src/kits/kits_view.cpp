// The view: its colour, which the server paints, its cursor, the bitmaps it asks the server
// to draw, its input hooks, focus and event mask, and the check that its window is locked.
#include "kits/kits.h"
#include "server/server_rules.h"

#include <Bitmap.h>
#include <View.h>
#include <Window.h>

using standin::server;

namespace {

int64_t extent(int32 low, int32 high) {
  return int64_t{high} - low + 1;
}

// A rectangle moved by (dx, dy), its edges held inside the int32 range.
clipping_rect moved(const clipping_rect& r, int64_t dx, int64_t dy) {
  auto at = [](int64_t v) {
    return static_cast<int32>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
  };
  return {at(r.left + dx), at(r.top + dy), at(r.right + dx), at(r.bottom + dy)};
}

// `source` (in the bitmap's pixels) scaled onto `target`, both cut to the part of the source
// inside the bitmap; false when nothing of it is.
bool cut_to_bitmap(clipping_rect& source, clipping_rect& target, int32 width, int32 height) {
  const clipping_rect inside = standin::intersect(source, {0, 0, width - 1, height - 1});
  if (standin::is_empty(inside) || standin::is_empty(target))
    return false;
  const int64_t sw = extent(source.left, source.right), sh = extent(source.top, source.bottom);
  const int64_t tw = extent(target.left, target.right), th = extent(target.top, target.bottom);
  // Extents reach 2^32, so their product may not fit 64 bits: long double holds it.
  auto along = [](int32 origin, int64_t offset, int64_t to, int64_t from) {
    const long double at = origin + std::floor(static_cast<long double>(offset) * to / from);
    return static_cast<int32>(std::clamp<long double>(at, INT32_MIN, INT32_MAX));
  };
  target = {along(target.left, int64_t{inside.left} - source.left, tw, sw),
            along(target.top, int64_t{inside.top} - source.top, th, sh),
            along(target.left, int64_t{inside.right} - source.left + 1, tw, sw) - 1,
            along(target.top, int64_t{inside.bottom} - source.top + 1, th, sh) - 1};
  source = inside;
  return !standin::is_empty(target);
}

}  // namespace

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
    : fFrame(frame), fName(name ? name : ""), fResizingMode(resizingMode), fFlags(flags) {}

BView::~BView() = default;

// A window whose loop has not run yet belongs to the thread that made it.
void BView::CheckLock(const char* call) const {
  if (fWindow == nullptr || fWindow->IsLocked() || !fWindow->Core().looper->running.load())
    return;
  standin::report_rule(standin::Rule::view_without_lock,
                       std::string(call) + " on a view of window '" + fWindow->Title() + "'");
}

void BView::SetViewColor(rgb_color color) {
  CheckLock("BView::SetViewColor");
  fViewColor = color;
  if (fWindow)
    server().windows().set_view_color(fWindow->Core(), color);
}

void BView::SetViewColor(uchar red, uchar green, uchar blue, uchar alpha) {
  SetViewColor(rgb_color{red, green, blue, alpha});
}

rgb_color BView::ViewColor() const {
  return fViewColor;
}

void BView::SetViewCursor(const BCursor* cursor, bool) {
  CheckLock("BView::SetViewCursor");
  if (cursor == nullptr)
    return;
  fNoCursor = cursor->fID == B_CURSOR_ID_NO_CURSOR;
  if (fWindow)
    server().windows().set_view_cursor(fWindow->Core(), this, fNoCursor);
}

void BView::DrawBitmapAsync(const BBitmap* bitmap, BRect bitmapRect, BRect viewRect, uint32) {
  CheckLock("BView::DrawBitmapAsync");
  if (fWindow == nullptr || bitmap == nullptr || bitmap->InitCheck() != B_OK)
    return;
  const BRect bounds = bitmap->Bounds();
  const clipping_rect whole = standin::to_clipping(bounds);
  clipping_rect source =
      moved(standin::to_clipping(bitmapRect), -int64_t{whole.left}, -int64_t{whole.top});
  clipping_rect target = standin::to_clipping(viewRect);
  if (!cut_to_bitmap(source, target, whole.right - whole.left + 1, whole.bottom - whole.top + 1))
    return;
  standin::WindowCore& core = fWindow->Core();
  const clipping_rect view = server().windows().view_frame(core, this);
  standin::Drawing::Request request;
  request.window = fWindow->fCore;
  request.bitmap = bitmap;
  request.bits = static_cast<const uint8*>(bitmap->Bits());
  request.bytes_per_row = bitmap->BytesPerRow();
  request.format = bitmap->ColorSpace();
  request.source = source;
  request.target = moved(target, view.left, view.top);
  request.view = view;
  request.call = "BView::DrawBitmapAsync into window '" + std::string(fWindow->Title()) + "'";
  server().drawing().request(std::move(request));
}

void BView::DrawBitmapAsync(const BBitmap* bitmap, BRect bitmapRect, BRect viewRect) {
  DrawBitmapAsync(bitmap, bitmapRect, viewRect, 0);
}

void BView::DrawBitmapAsync(const BBitmap* bitmap, BRect viewRect) {
  if (bitmap != nullptr)
    DrawBitmapAsync(bitmap, bitmap->Bounds(), viewRect, 0);
}

void BView::DrawBitmapAsync(const BBitmap* bitmap, BPoint where) {
  if (bitmap == nullptr)
    return;
  const BRect b = bitmap->Bounds();
  DrawBitmapAsync(bitmap, b, BRect(where.x, where.y, where.x + b.Width(), where.y + b.Height()), 0);
}

void BView::DrawBitmapAsync(const BBitmap* bitmap) {
  DrawBitmapAsync(bitmap, BPoint(0, 0));
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect bitmapRect, BRect viewRect, uint32 options) {
  DrawBitmapAsync(bitmap, bitmapRect, viewRect, options);
  Sync();
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect bitmapRect, BRect viewRect) {
  DrawBitmap(bitmap, bitmapRect, viewRect, 0);
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect viewRect) {
  DrawBitmapAsync(bitmap, viewRect);
  Sync();
}

void BView::DrawBitmap(const BBitmap* bitmap, BPoint where) {
  DrawBitmapAsync(bitmap, where);
  Sync();
}

void BView::DrawBitmap(const BBitmap* bitmap) {
  DrawBitmapAsync(bitmap);
  Sync();
}

void BView::Flush() const {
  CheckLock("BView::Flush");
}

void BView::Sync() const {
  CheckLock("BView::Sync");
  server().drawing().sync();
}

bool BView::LockLooper() {
  return fWindow != nullptr && fWindow->Lock();
}

status_t BView::LockLooperWithTimeout(bigtime_t timeout) {
  return fWindow != nullptr ? fWindow->LockWithTimeout(timeout) : B_BAD_VALUE;
}

void BView::UnlockLooper() {
  if (fWindow != nullptr)
    fWindow->Unlock();
}

// The base hooks do nothing, as on the platform; what a view does not handle in
// MessageReceived goes on to its window.
void BView::KeyDown(const char*, int32) {}
void BView::KeyUp(const char*, int32) {}
void BView::MouseDown(BPoint) {}
void BView::MouseUp(BPoint) {}
void BView::MouseMoved(BPoint, uint32, const BMessage*) {}
void BView::WindowActivated(bool) {}

void BView::MessageReceived(BMessage* message) {
  if (fWindow != nullptr)
    fWindow->MessageReceived(message);
}

// Only a view in a window can take the focus.
void BView::MakeFocus(bool focus) {
  CheckLock("BView::MakeFocus");
  if (fWindow == nullptr)
    return;
  standin::WindowCore& core = fWindow->Core();
  if (focus)
    core.focus = this;
  else if (core.focus == this)
    core.focus = nullptr;
}

bool BView::IsFocus() const {
  return fWindow != nullptr && fWindow->Core().focus == this;
}

status_t BView::SetEventMask(uint32 mask, uint32) {
  CheckLock("BView::SetEventMask");
  fEventMask = mask;
  return B_OK;
}
