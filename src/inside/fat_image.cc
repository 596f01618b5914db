/*
 * Lists the files of a FAT image and reads them as container members. openFatImage() finds the
 * volumes, in sector 0 or through the partition table, and gives them to a FatImageReader. Its
 * next() opens one volume after another and walks the folders depth first on a stack; read() then
 * delivers the file that next() returned last. A broken folder is noted and the listing goes on,
 * but listing and reading share one work budget, and once that is spent next() returns nothing
 * more.
 */
#include "inside/fat_image.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "inside/dos_time.h"
#include "inside/fat_names.h"
#include "inside/fat_volume.h"
#include "inside/little_endian.h"
#include "inside/mbr.h"

namespace zorvek::inside {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
// A folder holds at most 65,536 entries of 32 bytes.
constexpr std::uint64_t kMaxFolderBytes = 65536 * 32;
constexpr std::size_t kMaxNesting = 128;
// Folder paths past this (DOS allows 64 bytes, long names about 260
// characters) are hostile: every member under them would repeat it.
constexpr std::size_t kMaxFolderPath = 2048;
// Faults of folders noted one by one; beyond, only counted.
constexpr std::size_t kMaxNotes = 64;

constexpr std::uint8_t kAttrVolume = 0x08;
constexpr std::uint8_t kAttrFolder = 0x10;
constexpr std::uint8_t kAttrLongName = 0x0F;

std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(le(b, at, 2));
}

std::string hexByte(std::uint8_t b) {
  static constexpr std::string_view kDigits = "0123456789ABCDEF";
  return std::string("0x") + kDigits[b >> 4] + kDigits[b & 0x0F];
}

struct Volume {
  std::string prefix;  // "" or "pN/"
  // The volume's start in the file; the offsets in `geometry` count from here.
  std::uint64_t base = 0;
  FatGeometry geometry;
};

// The volumes of the image: the one in sector 0, or those its partition
// table lists; `notes` tells of partitions that hold none, `damage` of the
// first that the file cuts short or of a chain of boot records that breaks.
std::vector<Volume> findVolumes(Reader& file, std::uint64_t size, std::vector<std::string>& notes,
                                std::string& damage) {
  std::array<std::uint8_t, 512> sector{};
  if (size < sector.size() || !readExactly(file, 0, sector)) return {};
  // A boot sector in sector 0 means an image without partitions: one volume, with no prefix before
  // its member names.
  if (auto g = parseBootSector(sector, size)) return {Volume{"", 0, *g}};
  std::string chainFault;
  const auto partitions = readPartitions(file, size, &chainFault);
  if (!partitions) return {};
  std::vector<Volume> volumes;
  for (const Partition& p : *partitions) {
    const std::string name = "partition " + std::to_string(p.number);

    std::optional<FatGeometry> g;
    // The offset is compared first so that the subtraction cannot wrap.
    if (p.offset < size && size - p.offset >= sector.size() &&
        readExactly(file, p.offset, sector)) {
      // The volume is held to its partition or to what the file has of it, whichever is smaller.
      g = parseBootSector(sector, std::min(p.bytes, size - p.offset));
    }
    if (g) {
      volumes.push_back({"p" + std::to_string(p.number) + "/", p.offset, *g});
    } else if (p.offset >= size || size - p.offset < p.bytes) {
      // A disk image cut short: what the table says is there is not.
      notes.push_back(name + " (type " + hexByte(p.type) + ") runs past the end of the file" +
                      " (from byte " + std::to_string(p.offset) + ", " + std::to_string(p.bytes) +
                      " bytes): not read");
      if (damage.empty()) damage = notes.back();
    } else {
      notes.push_back(name + " (type " + hexByte(p.type) + ") holds no FAT volume: not read");
    }
  }
  // The volumes found before the chain broke are still returned.
  if (!chainFault.empty()) {
    notes.push_back(chainFault);
    if (damage.empty()) damage = chainFault;
  }
  return volumes;
}

// One folder being listed: the fixed root area of FAT12/16, or a chain.
struct Folder {
  std::string path;  // below the volume, with a trailing '/'; "" for the root
  bool fixed = false;
  std::uint64_t at = 0;   // fixed: the next byte in the volume; chain: in the cluster
  std::uint64_t end = 0;  // fixed: the end of the area
  std::uint32_t cluster = 0;
  // Clusters taken so far, the first one included, for the size limit in fillSector().
  std::uint64_t clusters = 1;
  LongName longName;
  std::vector<std::uint8_t> sector;
  std::size_t next = 0;  // the next entry's offset in `sector`
};

// `current_` is set from a next() that returns true until read() or the following next(). Three
// kinds of trouble are kept apart: `notes_` are warnings, `damage_` is the first of them that
// means lost data, and `fault_` ends the listing.
class FatImageReader final : public ContainerReader {
 public:
  FatImageReader(Reader& file, std::uint64_t size, std::vector<Volume> volumes,
                 std::vector<std::string> notes, std::string damage)
      : file_(file),
        volumes_(std::move(volumes)),
        notes_(std::move(notes)),
        damage_(std::move(damage)),
        // Sound images need about two FAT lookups per cluster; damaged ones
        // get many times that, never more than the image's size calls for.
        workLeft_(64 * (size / 512) + (1U << 20)) {}

  bool next(MemberInfo& member) override;
  MemberCheck read(DecodedOutput& out) override;
  const std::string& fault() const override { return fault_; }
  std::vector<std::string> warnings() const override {
    std::vector<std::string> all = notes_;
    if (moreNotes_ != 0) {
      all.push_back(std::to_string(moreNotes_) + " more faults in folders: not read");
    }
    return all;
  }

 private:
  struct Current {
    std::uint32_t first = 0;
    std::uint32_t size = 0;
  };

  bool openVolume();
  // The next 32-byte entry of `f`; false at the end of its bytes.
  bool nextEntry(Folder& f, std::array<std::uint8_t, 32>& entry);
  bool fillSector(Folder& f);
  void enterFolder(std::string path, std::uint32_t cluster);
  [[nodiscard]] std::string folderName(const std::string& path) const {
    const std::string& prefix = volume().prefix;
    if (path.empty()) {
      return "root folder" + (prefix.empty() ? "" : " of " + prefix.substr(0, prefix.size() - 1));
    }
    return "folder " + prefix + path.substr(0, path.size() - 1);
  }
  // volumeIndex_ counts the volumes opened, so the current one is just below it; valid only after
  // openVolume() has returned true.
  [[nodiscard]] const Volume& volume() const { return volumes_[volumeIndex_ - 1]; }
  std::string damage() const override { return damage_; }
  // A fault of a folder, noted; `damage` unless it is only a name.
  void note(std::string text, bool damage = true) {
    // The first damage is kept even when its note no longer fits. Notes from findVolumes() count
    // towards kMaxNotes as well.
    if (damage && damage_.empty()) damage_ = text;
    if (notes_.size() < kMaxNotes) {
      notes_.push_back(std::move(text));
    } else {
      ++moreNotes_;
    }
  }
  // Takes `steps` from the budget. On failure the rest is forfeited and `fault_` is set, which
  // stops the loop in next().
  bool spend(std::uint64_t steps) {
    if (steps > workLeft_) {
      workLeft_ = 0;
      fault_ = "work limit of the image reached: the rest not read";
      return false;
    }
    workLeft_ -= steps;
    return true;
  }

  Reader& file_;
  std::vector<Volume> volumes_;
  std::vector<std::string> notes_;
  std::uint64_t moreNotes_ = 0;
  std::string damage_;
  // An image of 1,474,560 bytes starts with 64 * 2880 + 1,048,576 = 1,232,896 steps.
  std::uint64_t workLeft_;
  std::size_t volumeIndex_ = 0;  // volumes opened so far
  std::unique_ptr<FatTable> fat_;
  // Shared by all folders of the volume, so a chain that runs in a circle or into another folder
  // is found at its first repeated cluster.
  std::vector<bool> folderClusters_;  // clusters of the volume read as folders
  std::vector<Folder> folders_;       // the folders being listed, innermost last
  std::optional<Current> current_;
  std::string fault_;
  std::vector<std::uint8_t> buffer_;
};

bool FatImageReader::openVolume() {
  if (volumeIndex_ == volumes_.size()) return false;
  ++volumeIndex_;
  const FatGeometry& g = volume().geometry;
  fat_ = std::make_unique<FatTable>(file_, volume().base, g);
  // Indexed by cluster number, so it needs one flag more than the last number.
  folderClusters_.assign(std::size_t{g.lastCluster()} + 1, false);
  Folder root;
  if (g.bits == 32) {
    root.cluster = g.rootCluster;
    // Marked like any other folder's cluster, so that an entry pointing back to the root is not
    // entered.
    folderClusters_[g.rootCluster] = true;
  } else {
    root.fixed = true;
    root.at = g.rootOffset;
    root.end = g.rootOffset + std::uint64_t{g.rootEntries} * 32;
  }
  folders_.push_back(std::move(root));
  return true;
}

// Loads the next sector of `f`, moving along its chain when a cluster is used up. False means that
// the folder is over: at its proper end without a note, otherwise with a note or, when the budget
// is spent, with `fault_` set.
bool FatImageReader::fillSector(Folder& f) {
  const FatGeometry& g = volume().geometry;
  std::uint64_t offset = 0;
  std::size_t want = g.bytesPerSector;
  if (f.fixed) {
    if (f.at >= f.end) return false;
    offset = f.at;
    // The root area need not end on a sector boundary, so the last piece may be shorter.
    want = static_cast<std::size_t>(std::min<std::uint64_t>(want, f.end - f.at));
  } else {
    // `at` starts at 0, so the folder's first cluster is read before the table is asked for the
    // next.
    if (f.at >= g.clusterBytes) {
      if (!spend(1)) return false;
      const FatEntry e = fat_->entry(f.cluster);
      if (e.kind == FatEntry::Kind::End) return false;
      const std::string name = folderName(f.path);
      if (e.kind != FatEntry::Kind::Next || e.next < 2 || e.next > g.lastCluster()) {
        note(name + ": its chain breaks after cluster " + std::to_string(f.cluster) +
             ": the rest not read");
        return false;
      }
      if (folderClusters_[e.next]) {
        note(name + ": its chain runs into cluster " + std::to_string(e.next) +
             ", read already: the rest not read");
        return false;
      }
      // The limit leaves one cluster to spare: with clusters of 4096 bytes, 512 hold 65,536
      // entries, a 513th is still read and a 514th is refused.
      if ((f.clusters + 1) * g.clusterBytes > kMaxFolderBytes + g.clusterBytes) {
        note(name + " goes on past 65,536 entries: the rest not read");
        return false;
      }
      // Marked before it is read, so a chain that comes back here stops above.
      folderClusters_[e.next] = true;
      f.cluster = e.next;
      f.at = 0;
      ++f.clusters;
    }
    offset = g.clusterOffset(f.cluster) + f.at;
  }
  f.sector.resize(want);
  if (!readExactly(file_, volume().base + offset, f.sector)) {
    note(folderName(f.path) + " cannot be read at offset " +
         std::to_string(volume().base + offset) + ": the rest not read");
    return false;
  }
  f.at += want;
  f.next = 0;
  return true;
}

bool FatImageReader::nextEntry(Folder& f, std::array<std::uint8_t, 32>& entry) {
  // A new folder has an empty `sector`, so its first call loads one.
  if (f.next + 32 > f.sector.size() && !fillSector(f)) return false;
  std::copy_n(f.sector.begin() + static_cast<std::ptrdiff_t>(f.next), 32, entry.begin());
  f.next += 32;
  return true;
}

// Puts a subfolder on the stack, so that next() lists it before going on with its parent. A folder
// that is refused leaves a note and the parent continues.
void FatImageReader::enterFolder(std::string path, std::uint32_t cluster) {
  const FatGeometry& g = volume().geometry;
  const std::string name = folderName(path);
  // Data clusters start at 2. This test must come before folderClusters_ is indexed with the
  // number.
  if (cluster < 2 || cluster > g.lastCluster()) {
    note(name + ": its first cluster " + std::to_string(cluster) +
         " is outside the volume: not read");
    return;
  }
  if (folderClusters_[cluster]) {
    note(name + ": its cluster " + std::to_string(cluster) +
         " is read already (a folder inside itself, or shared): not read again");
    return;
  }
  // The root is on the stack too, so up to 128 folders can be open below it.
  if (folders_.size() > kMaxNesting || path.size() > kMaxFolderPath) {
    note(name.substr(0, 64) + "... is nested deeper than " + std::to_string(kMaxNesting) +
         " folders or " + std::to_string(kMaxFolderPath) + " bytes: not read");
    return;
  }
  folderClusters_[cluster] = true;
  Folder folder;
  folder.path = std::move(path);
  folder.cluster = cluster;
  // This may move the stack's elements, so a reference to a Folder held by the caller is no longer
  // valid.
  folders_.push_back(std::move(folder));
}

bool FatImageReader::next(MemberInfo& member) {
  member = {};
  current_.reset();
  std::array<std::uint8_t, 32> raw{};
  while (fault_.empty()) {
    if (folders_.empty()) {
      if (!openVolume()) return false;
      continue;
    }
    // Entering or leaving a folder makes `f` stale, so those branches start the loop again at
    // once.
    Folder& f = folders_.back();
    // A first byte of 0 marks the end of the folder's entries; what follows in its clusters is not
    // looked at.
    if (!nextEntry(f, raw) || raw[0] == 0x00) {
      folders_.pop_back();
      continue;
    }
    const FatEntryBytes entry(raw);
    // A deleted entry. Long-name pieces gathered before it must not pass to the next file.
    if (raw[0] == 0xE5) {
      f.longName.drop();
      continue;
    }
    const std::uint8_t attributes = raw[11];
    // 0x0F includes the volume bit, so this test has to come before the one that skips volume
    // labels.
    if ((attributes & 0x3F) == kAttrLongName) {
      f.longName.add(entry);
      continue;
    }
    const std::optional<std::string> longName = f.longName.take(entry);
    // "." and ".." link a folder to itself and its parent; a file of that
    // name is listed (under another name, see pathPart).
    if ((attributes & kAttrVolume) != 0) continue;
    if ((attributes & kAttrFolder) != 0 && isDotEntry(entry)) continue;

    std::string change;
    const std::string part = pathPart(longName ? *longName : shortName(entry), change);
    std::uint32_t cluster = u16(raw, 26);
    // FAT32 keeps the upper half of the number at offset 20, and the top four bits do not belong
    // to it: halves 0xF001 and 0x0002 give cluster 0x00010002.
    if (volume().geometry.bits == 32) cluster |= (std::uint32_t{u16(raw, 20)} << 16) & 0x0FFFFFFF;
    if ((attributes & kAttrFolder) != 0) {
      // A folder is not a member of its own, so its changed name becomes a warning; a file carries
      // the change in member.note.
      if (!change.empty()) note(folderName(f.path + part + '/') + ": " + change, false);
      enterFolder(f.path + part + '/', cluster);
      continue;
    }
    member.name = volume().prefix + f.path + part;
    const std::uint32_t size =
        static_cast<std::uint32_t>(u16(raw, 28)) | (static_cast<std::uint32_t>(u16(raw, 30)) << 16);
    member.size = size;
    member.mtime = dosTime(u16(raw, 24), u16(raw, 22));
    member.note = std::move(change);
    current_ = Current{cluster, size};
    return true;
  }
  return false;
}

// Delivers the current member in two passes: planChain() first measures how far the chain is
// sound, then the loop walks those clusters and joins neighbours into larger reads.
MemberCheck FatImageReader::read(DecodedOutput& out) {
  MemberCheck check;
  DecodeResult& decoded = check.decoded;
  auto damaged = [&](std::string why) {
    check.result = MemberCheck::Result::Mismatch;
    check.detail = why;
    decoded.end = DecodeResult::End::Damaged;
    decoded.fault = std::move(why);
    return check;
  };
  if (!current_) return damaged("no member to read");
  const Current member = *current_;
  // A member can be read once; a second call ends in the fault above.
  current_.reset();
  const FatGeometry& g = volume().geometry;
  // Rounded up: 5000 bytes in clusters of 2048 need 3, an empty file none. The sum is made in 64
  // bits because a size near 4 GiB would overflow 32.
  const std::uint64_t needed = (std::uint64_t{member.size} + g.clusterBytes - 1) / g.clusterBytes;
  const ChainPlan plan = planChain(*fat_, g, member.first, needed, workLeft_);
  // Pays for the planning and then for the second walk along the same clusters.
  if (plan.exhausted || !spend(plan.steps) || !spend(plan.clusters)) {
    // An exhausted plan has not set `fault_` itself. Asking for more than is left sets it, which
    // gives damaged() its text and ends next() as well.
    spend(UINT64_MAX);
    return damaged(fault_);
  }

  buffer_.resize(kChunk);
  // Less than the member's size when the chain breaks early; only this much is delivered.
  const std::uint64_t sound = std::min<std::uint64_t>(member.size, plan.clusters * g.clusterBytes);
  // The run of neighbouring bytes that are planned but not yet read: `pending` bytes from file
  // offset `pendingAt` on.
  std::uint64_t pendingAt = 0;
  std::uint64_t pending = 0;
  std::string ioFault;
  // Hands on `count` pending bytes; false when they cannot be read or the
  // output stops.
  auto flush = [&](std::uint64_t count) {
    const auto n = static_cast<std::size_t>(count);
    if (!readExactly(file_, pendingAt, std::span(buffer_).first(n))) {
      ioFault = "image cannot be read at offset " + std::to_string(pendingAt);
      return false;
    }
    if (!out.write(std::span(buffer_).first(n))) {
      decoded.end = DecodeResult::End::Stopped;
      return false;
    }
    decoded.produced += count;
    pendingAt += count;
    pending -= count;
    return true;
  };
  std::uint32_t cluster = member.first;
  std::uint64_t planned = 0;
  bool going = true;
  for (std::uint64_t i = 0; going && i < plan.clusters; ++i) {
    const std::uint64_t at = volume().base + g.clusterOffset(cluster);
    // The last cluster is used only in part: 5000 bytes are taken as 2048, 2048 and 904.
    const std::uint64_t take = std::min<std::uint64_t>(g.clusterBytes, sound - planned);
    planned += take;
    // This cluster does not follow the run on disk, so the run goes out before a new one starts.
    if (pending != 0 && at != pendingAt + pending) going = flush(pending);
    if (pending == 0) pendingAt = at;
    // The loop below brings `pending` back under kChunk, so a later flush(pending) fits the
    // buffer.
    pending += take;
    while (going && pending >= kChunk) going = flush(kChunk);
    // No lookup after the last planned cluster, since its entry need not name another one.
    if (going && i + 1 < plan.clusters) cluster = fat_->entry(cluster).next;
  }
  if (going && pending != 0) going = flush(pending);

  // Output that stopped is no fault of the image, so this comes before the damage checks.
  if (decoded.end == DecodeResult::End::Stopped) return check;
  if (!ioFault.empty()) return damaged(ioFault);
  // A faulty chain can still have given all the bytes. Then the check is a mismatch, but the
  // decoded data is not marked as damaged.
  if (!plan.fault.empty()) {
    if (decoded.produced < member.size) return damaged(plan.fault);
    check.result = MemberCheck::Result::Mismatch;
    check.detail = plan.fault;
    return check;
  }
  check.detail = "a FAT stores no checksum";
  return check;
}

}  // namespace

bool mayBeFatImage(std::span<const std::uint8_t> head) {
  if (head.size() < 512) return false;
  // Only the head is at hand here, so the largest size stands in for the image's own;
  // findVolumes() tests against the real one.
  return parseBootSector(head, UINT64_MAX).has_value() || looksLikePartitionTable(head);
}

std::unique_ptr<ContainerReader> openFatImage(Reader& file, std::string& error) {
  std::uint64_t size = 0;
  if (!file.size(size)) {
    error = "image size cannot be had";
    return nullptr;
  }
  std::vector<std::string> notes;
  std::string damage;
  std::vector<Volume> volumes = findVolumes(file, size, notes, damage);
  // Without a volume there is no reader to carry the notes, so the caller gets only this error.
  if (volumes.empty()) {
    error = "no FAT volume that fits the file";
    return nullptr;
  }
  return std::make_unique<FatImageReader>(file, size, std::move(volumes), std::move(notes),
                                          std::move(damage));
}

}  // namespace zorvek::inside
