// A view: a rectangle of a window with a background (view) colour.
#pragma once

#include <GraphicsDefs.h>
#include <InterfaceDefs.h>
#include <Rect.h>

#include <string>

class BWindow;

class BView {
 public:
  BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
  virtual ~BView();
  BView(const BView&) = delete;
  BView& operator=(const BView&) = delete;

  void SetViewColor(rgb_color color);
  void SetViewColor(uchar red, uchar green, uchar blue, uchar alpha = 255);
  rgb_color ViewColor() const;

  BRect Frame() const { return fFrame; }
  const char* Name() const { return fName.c_str(); }
  uint32 ResizingMode() const { return fResizingMode; }
  uint32 Flags() const { return fFlags; }
  BWindow* Window() const { return fWindow; }

 private:
  friend class BWindow;
  BRect fFrame;
  std::string fName;
  uint32 fResizingMode;
  uint32 fFlags;
  rgb_color fViewColor = {255, 255, 255, 255};
  BWindow* fWindow = nullptr;
};
