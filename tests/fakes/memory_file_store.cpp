// A temporary file is a byte vector until publish moves it under a free name.
#include "fakes/memory_file_store.h"

#include "forms/failure.h"

namespace fakes {

namespace {

// One temporary file, used in the order write, sync, close, publish; sync may be left out. A step
// out of order throws, so a wrong call sequence fails the test.
class MemoryFile : public capture::NewFile {
  public:
    explicit MemoryFile(MemoryFileStore& store) : store_(store) { ++store_.temporaries; }
    ~MemoryFile() override {
        // publish has already taken a published file off the count, so each file leaves it once.
        if (!published_) --store_.temporaries;
    }

    void write(const void* data, std::size_t size) override {
        if (closed_) throw forms::Failure("written after close");
        // A write is taken whole or not at all: with 10 bytes left, a write of 12 throws and the
        // 10 remain. The space belongs to the store, so all its files draw on it.
        if (size > store_.spaceLeft) throw forms::Failure("no space left on the disk");
        store_.spaceLeft -= size;
        if (store_.onWrite) store_.onWrite(size);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        bytes_.insert(bytes_.end(), bytes, bytes + size);
    }
    void sync() override {
        if (closed_) throw forms::Failure("synced after close");
        if (store_.failSync) throw forms::Failure("the disk refuses the data");
        synced_ = bytes_.size();
    }
    void close() override {
        if (store_.failClose) throw forms::Failure("cannot close");
        closed_ = true;
    }
    bool publish(const std::string& path) override {
        if (!closed_ || published_) throw forms::Failure("published while open or twice");
        if (store_.failPublish) throw forms::Failure("cannot rename");
        // A taken name is an answer, not a failure: the file stays temporary and unpublished, so
        // the caller can try publish again with another path.
        if (store_.files.count(path)) return false;
        if (store_.onPublish) store_.onPublish(path);
        // Compared before the move empties bytes_. Writing 10 bytes, syncing and writing 5 more
        // gives 10 against 15, so the path is not listed as synced.
        if (synced_ == bytes_.size()) store_.synced.insert(path);
        store_.files[path] = std::move(bytes_);
        published_ = true;
        --store_.temporaries;
        return true;
    }

  private:
    MemoryFileStore& store_;
    MemoryFileStore::Bytes bytes_;
    std::size_t synced_ = SIZE_MAX;  // bytes on the disk; none before the first sync
    bool closed_ = false;
    bool published_ = false;
};

}  // namespace

std::unique_ptr<capture::NewFile> MemoryFileStore::create(const std::string& path) {
    // The hook runs ahead of the failure check, so it sees refused attempts too, while created
    // counts only those that got past it.
    if (onCreate) onCreate(path);
    if (failCreate) throw forms::Failure("cannot create a file beside " + path);
    ++created;
    return std::make_unique<MemoryFile>(*this);
}

}  // namespace fakes
