#pragma once
// The file interface the engine reads through, and the whole-file memory buffer behind it.
#include <cstdint>
#include <type_traits>
#include <typeinfo>

namespace kelo {
class LoadedBytes;
}

namespace zelk {

// Seek origins: note these are the engine's own values, not stdio's.
enum SeekWhence : int32_t {
    kSeekSet = 0,      // from the start
    kSeekFromEnd = 1,  // counted back from the end: position = size - offset
    kSeekCur = 2,      // from the current position
};

class IBaseFile {
public:
    virtual ~IBaseFile() {}
    virtual int32_t GetSize() = 0;
    virtual uint32_t Read(void* dst, uint32_t count) = 0;
    virtual uint32_t Write(const void* src, uint32_t count) = 0;
    virtual uint32_t Seek(int32_t offset, int32_t whence) = 0;
    virtual char* ReadLine(char* buffer, int32_t max) = 0;
};

class CBaseFile : public IBaseFile {};

// Where a seek in `size` bytes of memory lands. Unsigned wrap-around is intended: a position before the start
// lies far past the end, where reads return 0. An unknown origin leaves the position where it is.
uint32_t SeekInMemory(uint32_t position, uint32_t size, int32_t offset, int32_t whence);

// ReadLine over any file's Read: up to max - 1 bytes, through the first newline, always NUL-terminated;
// null when max is not positive or nothing is left.
char* ReadLineBytewise(IBaseFile& file, char* buffer, int32_t max);

// Whole-file contents in memory. Writes change only this copy and never grow it.
class CFileBuffer : public CBaseFile {
public:
    CFileBuffer() = default;
    ~CFileBuffer() override;
    CFileBuffer(const CFileBuffer&) = delete;
    CFileBuffer& operator=(const CFileBuffer&) = delete;

    // With an owner (a malloc'd block) the buffer adopts it; without one it copies `size` bytes of `bytes`.
    // Returns false when a copy could not be allocated (the buffer is then empty).
    bool SetBuffer(const void* bytes, int32_t size, void* owner);

    int32_t GetSize() override;
    uint32_t Read(void* dst, uint32_t count) override;
    uint32_t Write(const void* src, uint32_t count) override;
    uint32_t Seek(int32_t offset, int32_t whence) override;
    char* ReadLine(char* buffer, int32_t max) override;

    const uint8_t* Data() const { return data_; }
    uint32_t Position() const { return position_; }

    // A reference to the buffer's bytes for a movie to keep its records in (null when there are none or the heap
    // fails). The buffer goes on reading them, and what follows a movie stays as it was; bytes a movie was read from
    // are its records from then on, so reading them again gives what the movie made of them. The first write after
    // lending gives the buffer a copy of its own, so that a write never reaches a movie.
    kelo::LoadedBytes* Lend();

protected:
    // Drops the bytes lent, keeping a copy of them; false when the heap fails.
    bool StopLending();
    // SetBuffer with nothing lent.
    bool Adopt(const void* bytes, int32_t size, void* owner);

    kelo::LoadedBytes* lent_ = nullptr;  // set: the bytes are shared, owned_ is null
    void* owned_ = nullptr;
    uint8_t* data_ = nullptr;
    int32_t size_ = 0;
    uint32_t position_ = 0;
};

// A subclass of CFileBuffer whose Read returns the stored bytes unchanged declares its type once (at start-up),
// so that readers take its bytes in place instead of copying them out through Read.
void DeclarePlainReadType(const std::type_info& type);
template <class Buffer>
void DeclarePlainReads() {
    static_assert(std::is_base_of<CFileBuffer, Buffer>::value, "only a CFileBuffer reads its stored bytes");
    DeclarePlainReadType(typeid(Buffer));
}
// The buffer whose reads are its stored bytes: a CFileBuffer itself or a type declared above; null for any other file.
CFileBuffer* PlainBuffer(IBaseFile* file);

}  // namespace zelk
