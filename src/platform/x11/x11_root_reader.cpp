// The shared-memory segment belongs to the picture (as its pixel store), so the server
// writes a whole-screen capture in place and nothing is copied or allocated per capture.
#include "platform/x11/x11_root_reader.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "forms/failure.h"
#include "platform/x11/x_error_trap.h"

namespace x11 {

namespace {

// Each store keeps its own share of the connection, because its destructor still sends a request:
// the display has to stay open as long as a picture holds the segment, even after the reader is
// gone.
class ShmStore : public capture::PixelStore {
  public:
    ShmStore(std::shared_ptr<XConnection> connection, std::size_t pixels)
        : connection_(std::move(connection)), capacity_(pixels) {
        // Four bytes per pixel: a 1920 x 1080 screen takes 1920 * 1080 * 4 = 8,294,400 bytes.
        info_.shmid = shmget(IPC_PRIVATE, pixels * 4, IPC_CREAT | 0600);
        if (info_.shmid < 0) throw forms::Failure("no shared memory for the screen");
        void* address = shmat(info_.shmid, nullptr, 0);
        // shmat reports failure as address -1, not as null. A constructor that throws never gets
        // its destructor run, so each failure exit releases by hand what was acquired before it.
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(info_.shmid, IPC_RMID, nullptr);
            throw forms::Failure("no shared memory for the screen");
        }
        info_.shmaddr = static_cast<char*>(address);
        info_.readOnly = False;
        Display* display = connection_->display();
        XErrorTrap trap(display);
        // XShmAttach only queues the request, and a refusal comes back later as an X error. ok()
        // waits for the server, which also makes certain that it has looked up the segment before
        // the id is removed below.
        const bool attached = XShmAttach(display, &info_) && trap.ok();
        // Marked for removal once the server holds it, so no segment outlives the process.
        shmctl(info_.shmid, IPC_RMID, nullptr);
        if (!attached) {
            shmdt(info_.shmaddr);
            throw forms::Failure("the X server cannot share memory with this program");
        }
    }

    ~ShmStore() override {
        Display* display = connection_->display();
        {
            // The block ends the trap before shmdt: its destructor waits until the server has
            // handled the detach, and an error from it is swallowed.
            XErrorTrap trap(display);
            XShmDetach(display, &info_);
        }
        shmdt(info_.shmaddr);
    }

    std::uint32_t* data() override { return reinterpret_cast<std::uint32_t*>(info_.shmaddr); }
    std::size_t capacity() const override { return capacity_; }
    XShmSegmentInfo* info() { return &info_; }
    const XConnection* connection() const { return connection_.get(); }

  private:
    std::shared_ptr<XConnection> connection_;
    std::size_t capacity_;
    XShmSegmentInfo info_{};
};

// A zero mask is answered apart, since countr_zero would give the full bit width, and shifting by
// that is undefined.
int maskShift(unsigned long mask) { return mask ? std::countr_zero(mask) : 0; }

// Scales one colour field to 0..255, rounding to nearest. With mask 0xF800 and a field value of
// 16, top is 31 and the result (16 * 255 + 15) / 31 = 132; a full 31 gives 255, and 8-bit fields
// come out unchanged.
std::uint32_t channel(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    const unsigned long value = (pixel & mask) >> maskShift(mask);
    const unsigned long top = mask >> maskShift(mask);
    return static_cast<std::uint32_t>((value * 255 + top / 2) / top);
}

}  // namespace

// Settles once which way pixels can be read: direct_ lets rows be copied as they are, and shm_
// builds on it.
RootReader::RootReader(std::shared_ptr<XConnection> connection)
    : connection_(std::move(connection)) {
    Display* display = connection_->display();
    const int screen = DefaultScreen(display);
    visual_ = DefaultVisual(display, screen);
    depth_ = DefaultDepth(display, screen);

    int bitsPerPixel = 0;
    int formats = 0;
    // Depth counts only the significant bits; how many a pixel takes up in an image is found in
    // the format listed for that depth.
    if (XPixmapFormatValues* list = XListPixmapFormats(display, &formats)) {
        for (int i = 0; i < formats; ++i) {
            if (list[i].depth == depth_) bitsPerPixel = list[i].bits_per_pixel;
        }
        XFree(list);
    }
    const bool hostOrder =
        (ImageByteOrder(display) == LSBFirst) == (std::endian::native == std::endian::little);
    direct_ = bitsPerPixel == 32 && hostOrder && visual_->red_mask == 0xFF0000 &&
              visual_->green_mask == 0xFF00 && visual_->blue_mask == 0xFF;
    // Shared reads need direct_ because the server writes into the picture itself, leaving no step
    // to convert pixels. The extension being present does not prove that attaching works;
    // readShared clears shm_ if it fails.
    shm_ = direct_ && XShmQueryExtension(display);
    rootSize(rootWidth_, rootHeight_);
}

void RootReader::rootSize(int& width, int& height) {
    Display* display = connection_->display();
    Window root = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    XErrorTrap trap(display);
    if (!XGetGeometry(display, connection_->root(), &root, &x, &y, &w, &h, &border, &depth)) {
        throw forms::Failure("the root window's size is unknown");
    }
    // The cached size is renewed along with the outputs, and read relies on it to choose its path.
    width = rootWidth_ = static_cast<int>(w);
    height = rootHeight_ = static_cast<int>(h);
}

bool RootReader::readable() {
    Display* display = connection_->display();
    XErrorTrap trap(display);
    // XGetImage on a refused read gives null and raises an X error; without the trap, Xlib's
    // default handler would end the process.
    XImage* image = XGetImage(display, connection_->root(), 0, 0, 1, 1, AllPlanes, ZPixmap);
    if (image) XDestroyImage(image);
    return image && trap.ok();
}

void RootReader::read(std::int64_t x, std::int64_t y, int width, int height,
                      capture::Picture& picture) {
    if (width <= 0 || height <= 0) {
        picture.resize(0, 0);
        return;
    }
    // Inside the root as last known, which saves a round trip: where the root has shrunk
    // since, the server refuses the read and the copied read below learns the new size.
    const bool inside = x >= 0 && y >= 0 && x + width <= rootWidth_ && y + height <= rootHeight_;
    if (inside && shm_ &&
        readShared(static_cast<int>(x), static_cast<int>(y), width, height, picture)) {
        return;
    }
    readCopied(x, y, width, height, picture);
}

// False means that nothing usable was read and the caller must take the copied path, which
// overwrites the picture completely.
bool RootReader::readShared(int x, int y, int width, int height, capture::Picture& picture) {
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    auto* store = dynamic_cast<ShmStore*>(picture.store());
    // A segment is reused only if it was attached over this very connection and has room for the
    // rectangle; a store of another kind fails the cast and is replaced.
    if (!store || store->connection() != connection_.get() || store->capacity() < pixels) {
        // Sized for the whole screen, so any later read inside it fits the same segment.
        const std::size_t screen =
            static_cast<std::size_t>(rootWidth_) * static_cast<std::size_t>(rootHeight_);
        try {
            picture.setStore(std::make_unique<ShmStore>(connection_, std::max(pixels, screen)));
        } catch (const forms::Failure&) {
            // A failed attach turns shared memory off for this reader, so later reads do not try
            // again.
            shm_ = false;
            return false;
        }
        store = static_cast<ShmStore*>(picture.store());
    }
    picture.resize(width, height);

    Display* display = connection_->display();
    // Xlib tells the server where to write by the distance of the image's data from the segment's
    // start, so picture.data() has to lie within this store.
    XImage* image = XShmCreateImage(display, visual_, static_cast<unsigned>(depth_), ZPixmap,
                                    reinterpret_cast<char*>(picture.data()), store->info(),
                                    static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!image) return false;
    bool done = false;
    // The picture's rows follow each other without gaps; if Xlib pads the rows, the server's
    // layout would not match and the copied path is used.
    if (image->bytes_per_line == width * 4) {
        XErrorTrap trap(display);
        // error() is enough here, without ok(): the call waits for its reply, so its error has
        // already arrived. A failure leaves shm_ on, as it may come only from a root that has
        // shrunk.
        done =
            XShmGetImage(display, connection_->root(), image, x, y, AllPlanes) && trap.error() == 0;
    }
    image->data = nullptr;  // the picture's memory, not the image's
    XDestroyImage(image);
    return done;
}

void RootReader::readCopied(std::int64_t x, std::int64_t y, int width, int height,
                            capture::Picture& picture) {
    int rootWidth = 0, rootHeight = 0;
    rootSize(rootWidth, rootHeight);
    // Clips to the root. For x = -10 and width = 100, left is 0 and right 90, so 90 columns are
    // read and toX below is 10: columns 0 to 9 stay black.
    const std::int64_t left = std::max<std::int64_t>(x, 0);
    const std::int64_t top = std::max<std::int64_t>(y, 0);
    const std::int64_t right = std::min<std::int64_t>(x + width, rootWidth);
    const std::int64_t bottom = std::min<std::int64_t>(y + height, rootHeight);

    picture.resize(width, height);
    // Cleared before anything can return or fail, so pixels of an earlier read never show through.
    for (int row = 0; row < height; ++row) {
        std::memset(picture.row(row), 0, static_cast<std::size_t>(width) * 4);
    }
    // A rectangle wholly outside ends here as black; the server would refuse an empty one.
    if (left >= right || top >= bottom) return;

    Display* display = connection_->display();
    XErrorTrap trap(display);
    const auto w = static_cast<unsigned>(right - left);
    const auto h = static_cast<unsigned>(bottom - top);
    XImage* image = XGetImage(display, connection_->root(), static_cast<int>(left),
                              static_cast<int>(top), w, h, AllPlanes, ZPixmap);
    if (!image || !trap.ok()) {
        if (image) XDestroyImage(image);
        throw forms::Failure("the screen cannot be read");
    }
    const int toX = static_cast<int>(left - x);
    const int toY = static_cast<int>(top - y);
    for (unsigned row = 0; row < h; ++row) {
        std::uint32_t* to = picture.row(toY + static_cast<int>(row)) + toX;
        if (direct_) {
            // Source rows are stepped by bytes_per_line, which may include padding, while only w
            // pixels are copied.
            std::memcpy(to, image->data + static_cast<std::size_t>(row) * image->bytes_per_line,
                        static_cast<std::size_t>(w) * 4);
            continue;
        }
        for (unsigned column = 0; column < w; ++column) {
            // XGetPixel takes care of byte order and pixel size; the masks then pick out the
            // channels, and a zero mask gives 0.
            const unsigned long pixel =
                XGetPixel(image, static_cast<int>(column), static_cast<int>(row));
            to[column] = channel(pixel, visual_->red_mask) << 16 |
                         channel(pixel, visual_->green_mask) << 8 |
                         channel(pixel, visual_->blue_mask);
        }
    }
    XDestroyImage(image);
}

}  // namespace x11
