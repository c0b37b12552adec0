// The machine-wide key/value store that holds the settings of the server, of its client part
// and of the web users: on Windows the registry branch HKEY_LOCAL_MACHINE, here its stand-in.
//
// Keys form a tree below a root; a key path such as "Software\Kestrine\Varnel\" is split at
// backslashes and empty parts are ignored. Key and value names are bytes of code page 1251 and
// are compared without regard to letter case. Values keep the order in which they were created.
//
// A subclass provides the raw operations; the typed reads and writes, with the errors the
// program shows, are built on them here.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class RegType : std::int32_t {
  String = 1,        // REG_SZ
  ExpandString = 2,  // REG_EXPAND_SZ
  Binary = 3,        // REG_BINARY
  DWord = 4,         // REG_DWORD
};

struct RegValue {
  RegType type;
  std::string data;  // the bytes as the registry holds them
};

// Every value of a key with its name, as one pass over the key gives them. Their bytes are
// copied once into blocks that are never moved or copied again, so a key of many values costs a
// few allocations, not three per value, and touches its memory once, not again at every growth
// (first touches of fresh memory weigh on loading a large store).
class RegEntries {
 public:
  struct Entry {
    std::string_view name;  // as created
    std::string_view fold;  // what a look-up of the name compares: the name in ANSI capitals
    RegType type;
    std::string_view data;  // the bytes as the registry holds them
  };
  RegEntries() = default;
  // A moved-from object is empty, as a moved-from container is.
  RegEntries(RegEntries&& other) noexcept
      : blocks_(std::move(other.blocks_)),
        blockSize_(std::exchange(other.blockSize_, 0)),
        free_(std::exchange(other.free_, nullptr)),
        room_(std::exchange(other.room_, 0)),
        slots_(std::move(other.slots_)),
        size_(std::exchange(other.size_, 0)) {
    other.blocks_.clear();
    other.slots_.clear();
  }
  RegEntries& operator=(RegEntries&& other) noexcept {
    if (this != &other) {
      RegEntries taken(std::move(other));
      Swap(taken);
    }
    return *this;
  }

  void Add(std::string_view name, std::string_view fold, RegType type, std::string_view data) {
    const std::size_t bytes = name.size() + fold.size() + data.size();
    if (bytes > room_) NewBlock(bytes);
    char* start = free_;
    if (!name.empty()) std::memcpy(free_, name.data(), name.size());
    free_ += name.size();
    if (!fold.empty()) std::memcpy(free_, fold.data(), fold.size());
    free_ += fold.size();
    if (!data.empty()) std::memcpy(free_, data.data(), data.size());
    free_ += data.size();
    room_ -= bytes;
    if (size_ % kSlotsPerBlock == 0) slots_.push_back(std::make_unique_for_overwrite<Slot[]>(kSlotsPerBlock));
    // A value's size is a 32-bit count on every store (the registry's own sizes are DWORDs).
    slots_.back()[size_ % kSlotsPerBlock] = {start, static_cast<std::uint32_t>(name.size()),
                                             static_cast<std::uint32_t>(fold.size()),
                                             static_cast<std::uint32_t>(data.size()), type};
    ++size_;
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Valid while the entries live, also across later additions and moves.
  Entry operator[](std::size_t index) const {
    const Slot& slot = slots_[index / kSlotsPerBlock][index % kSlotsPerBlock];
    const char* fold = slot.bytes + slot.nameSize;
    const char* data = fold + slot.foldSize;
    return {{slot.bytes, slot.nameSize}, {fold, slot.foldSize}, slot.type, {data, slot.dataSize}};
  }

 private:
  struct Slot {
    const char* bytes;  // the name, the look-up key and the data, one after the other
    std::uint32_t nameSize, foldSize, dataSize;
    RegType type;
  };
  static constexpr std::size_t kSlotsPerBlock = 1024;
  // Makes room for at least `bytes` more.
  void NewBlock(std::size_t bytes);
  void Swap(RegEntries& other) noexcept {
    std::swap(blocks_, other.blocks_);
    std::swap(blockSize_, other.blockSize_);
    std::swap(free_, other.free_);
    std::swap(room_, other.room_);
    std::swap(slots_, other.slots_);
    std::swap(size_, other.size_);
  }

  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t blockSize_ = 0;  // of the newest block of the growing sizes
  char* free_ = nullptr;
  std::size_t room_ = 0;
  std::vector<std::unique_ptr<Slot[]>> slots_;
  std::size_t size_ = 0;
};

// An open key. Closing it is letting it go; it names the key, not a connection.
struct RegKey {
  std::int64_t id = 0;
  bool writable = false;
  // Which opening of the store's file gave it, on a store that may open its file afresh (when
  // another file was put in its place): a key of an earlier opening names nothing in the file
  // now open and is refused.
  std::uint32_t opening = 0;
};

class Registry {
 public:
  virtual ~Registry() = default;

  // Opens the key for reading and writing, creating it and the keys above it when missing.
  // Nothing when that is not allowed.
  virtual std::optional<RegKey> OpenKey(std::string_view path) = 0;
  // Opens an existing key for reading. Nothing when it does not exist.
  virtual std::optional<RegKey> OpenKeyReadOnly(std::string_view path) = 0;
  // Deletes the key with all its values and all keys below it; false when it cannot.
  virtual bool DeleteKey(std::string_view path) = 0;

  // The names of the key's values, in the order in which they were created.
  virtual std::vector<std::string> GetValueNames(const RegKey& key) = 0;
  // Every value of the key with its name, in the order in which they were created, read in one
  // pass: for keys that hold many values (the user accounts), where reading them name by name
  // would look each one up again.
  // Without `withNames` every name is left empty: for a caller that finds the values by their
  // look-up keys alone, which spares a copy of every name.
  virtual RegEntries ReadValues(const RegKey& key, bool withNames = true);
  struct ValuesToRead {
    RegKey key;
    bool withNames = true;
  };
  // The values of each of the keys as ReadValues gives them, in the order of `keys`, read
  // together in one pass where the store can: the accounts' two keys hold nearly all the values
  // of the store, and one pass over them all costs less than a pass over each.
  virtual std::vector<RegEntries> ReadValuesOfKeys(std::span<const ValuesToRead> keys);
  // How many bytes each of the key's values takes, named by its look-up key (the name in ANSI
  // capitals), without reading the data where the store can: for a caller that counts what a key
  // holds.
  struct ValueSize {
    std::string fold;
    std::uint64_t name = 0;  // bytes of the name
    std::uint64_t data = 0;  // bytes of the data
  };
  virtual std::vector<ValueSize> ValueSizes(const RegKey& key);
  // The value, or nothing when the key holds no value of that name.
  virtual std::optional<RegValue> ReadValue(const RegKey& key, std::string_view name) = 0;
  // Creates the value, or rewrites it in place (it keeps its place in the order and the name
  // it was created with). Raises "Failed to set data for '%s'" when it cannot.
  virtual void WriteValue(const RegKey& key, std::string_view name, const RegValue& value) = 0;

  // The name the key's value of that name (any letter case) was created with; nothing when the
  // key holds no such value.
  virtual std::optional<std::string> StoredValueName(const RegKey& key, std::string_view name);

  // Whether readers see a write transaction only once it is committed, and then whole: a store
  // that does may have a few values of a key changed in place, one by one (one account among
  // many). The registry does not: its readers see each value as it is written, so there the
  // accounts are only ever replaced together.
  virtual bool CommitsWritesWhole() const { return false; }
  // Deletes the value; false when the key holds none of that name. Only on a store that commits
  // writes whole; elsewhere raises "Failed to delete data for '%s'". Raises that too when it fails.
  virtual bool DeleteValue(const RegKey& key, std::string_view name);

  // A transaction: what is written between Begin and Commit is stored all together or not at
  // all, whatever fails and whenever the process dies; what is read inside one is one state of
  // the store. Transactions nest. A read transaction does not hold back other writers until it
  // writes itself.
  //
  // Replace is a write transaction whose writes go only into keys it opens itself (found or
  // created in it, or deleted with everything below them and created anew): every value it
  // writes belongs to a key that exists, so a store may skip checking that value by value.
  enum class Access { Read, Write, Replace };
  virtual void BeginTransaction(Access access) = 0;
  virtual void CommitTransaction() = 0;
  virtual void RollbackTransaction() = 0;

  // A string value (REG_SZ, or REG_EXPAND_SZ taken literally) up to its first zero byte; the
  // empty text when the value does not exist. "Invalid data type for '%s'" for another type.
  std::string ReadString(const RegKey& key, std::string_view name);
  // A REG_DWORD value. "Failed to get data for '%s'" when the value is missing or longer than 4
  // bytes, "Invalid data type for '%s'" when it has another type.
  std::int32_t ReadInteger(const RegKey& key, std::string_view name);

  // The same reads of a value at hand; `name` names it in the errors.
  static std::string StringData(const RegValue& value, std::string_view name) {
    return StringData(value.type, value.data, name);
  }
  static std::int32_t IntegerData(const RegValue& value, std::string_view name) {
    return IntegerData(value.type, value.data, name);
  }
  static std::string StringData(RegType type, std::string_view data, std::string_view name);
  static std::int32_t IntegerData(RegType type, std::string_view data, std::string_view name);

  // The same reads for a value that may be missing: nothing when it is.
  std::optional<std::string> TryReadString(const RegKey& key, std::string_view name);
  std::optional<std::int32_t> TryReadInteger(const RegKey& key, std::string_view name);

  // REG_SZ with its terminating zero byte; REG_DWORD as 4 bytes, little-endian.
  void WriteString(const RegKey& key, std::string_view name, std::string_view value);
  void WriteInteger(const RegKey& key, std::string_view name, std::int32_t value);
  void WriteBool(const RegKey& key, std::string_view name, bool value) { WriteInteger(key, name, value ? 1 : 0); }
};

// A transaction scope: rolled back when left without Commit.
class RegistryTransaction {
 public:
  explicit RegistryTransaction(Registry& registry, Registry::Access access = Registry::Access::Write)
      : registry_(registry) {
    registry_.BeginTransaction(access);
  }
  ~RegistryTransaction() {
    if (!done_) registry_.RollbackTransaction();
  }
  RegistryTransaction(const RegistryTransaction&) = delete;
  RegistryTransaction& operator=(const RegistryTransaction&) = delete;
  // A failed commit has rolled back already.
  void Commit() {
    done_ = true;
    registry_.CommitTransaction();
  }

 private:
  Registry& registry_;
  bool done_ = false;
};

// The parts of a key path: split at backslashes, empty parts left out.
std::vector<std::string_view> SplitKeyPath(std::string_view path);
