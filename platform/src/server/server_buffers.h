// The screen's buffers as the server keeps them: the frame buffer that direct windows write
// and the displays show, the record of what the server itself painted into it, and the part
// of the screen each owner was last painted.
#pragma once

#include "server/server_frame_buffer.h"
#include "server/server_ownership.h"

#include <GraphicsDefs.h>
#include <standin/Control.h>

#include <memory>
#include <mutex>
#include <vector>

namespace standin {

// The colour of the screen where no window or cover is.
constexpr rgb_color kDesktopColor = {0x33, 0x66, 0x99, 0xFF};

class Buffers {
 public:
  // A new frame buffer and record for the screen, painted by the next restack. Throws
  // std::bad_alloc when there is not enough memory, with the old ones kept.
  void replace(const ScreenSettings& screen);
  // Paints a new stacking order: all of it after a replace; otherwise only area an owner
  // gains, except area given to the windows in `drawing` (connected ones, whose drawing
  // threads may write there until their hooks return). Returns the frame buffer painted.
  std::shared_ptr<FrameBuffer> restack(Ownership owned, const std::vector<int32>& drawing,
                                       bool replaced);
  // Paints area `window` gave up for the owners that show it now, except those in `drawing`;
  // nothing when `buffer` has been replaced meanwhile.
  void paint_given_up(const std::shared_ptr<FrameBuffer>& buffer, int32 window, const Region& lost,
                      const std::vector<int32>& drawing);

  std::shared_ptr<FrameBuffer> frame_buffer() const;
  // A copy of the frame buffer, or of what the server painted into it.
  FrameBufferCopy copy(bool painted) const;

 private:
  void paint_locked(const Region& region, rgb_color color);

  mutable std::mutex fLock;
  // Guarded by fLock.
  std::shared_ptr<FrameBuffer> fBuffer;
  std::vector<uint8> fPainted;  // what the server painted, byte for byte
  Ownership fOwned;             // each owner's part as last painted
};

}  // namespace standin
