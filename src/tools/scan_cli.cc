/*
 * Turns argv into a CommandLine in two stages. The add functions first bind each option to a field
 * of CommandLine or, where the value needs more work, of Given; CLI11 then fills those fields and
 * makes the checks that concern one option. After that settle() makes the checks that span several
 * options and converts what Given holds. parseCommandLine() runs the stages in that order and
 * returns an exit status when the program should stop, or nullopt when it should go on to scan.
 */
#include "tools/scan_cli.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cmath>

#include "records/digest.h"
#include "scan/second_opinion.h"

namespace zorvek::scan {

namespace {

constexpr int kUsageError = 2;

// "I/N" with 0 <= I <= N. Shards are numbered 1 to N; 0/N is N/N, so that
// numbering them 0 to N-1 (as job arrays and task lists often do) covers
// every shard exactly once as well.
bool parseShard(const std::string& text, Shard& shard) {
  const char* end = text.data() + text.size();
  std::uint32_t index = 0;
  std::uint32_t count = 0;
  // from_chars on an unsigned type takes no sign and no leading space, and reports a number too
  // large for 32 bits as an error.
  auto [slash, e1] = std::from_chars(text.data(), end, index);
  // The test against `end` comes before the dereference: "3" alone stops there.
  if (e1 != std::errc() || slash == end || *slash != '/') return false;
  auto [rest, e2] = std::from_chars(slash + 1, end, count);
  // `rest` must be the end, so "1/4x" is refused; so are "1/0" and "5/4".
  if (e2 != std::errc() || rest != end || count < 1 || index > count) return false;
  // "3/4" gives {3, 4} and "0/4" gives {4, 4}. `shard` is written only here, so a refused text
  // leaves it as it was.
  shard = {index == 0 ? count : index, count};
  return true;
}

constexpr const char* kDescription =
    "Identifies every regular file under each PATH (a file, or a directory walked depth first,\n"
    "the entries of each directory in byte order of their names) and writes one record per\n"
    "file, with the same answers as zorvek. The output is the same for every number of jobs.";

constexpr const char* kFooter =
    "Exit status: 0 when every file on disk was examined (recognized or not), 1 when one\n"
    "could not be, 2 for a usage error or output that cannot be written, 141 when the reader\n"
    "of the output went away, 128 + the signal's number after SIGINT or SIGTERM.\n"
    "\n"
    "  zorvek-scan report RECORDS.jsonl... -o PAGE.html   the report page from saved records\n"
    "  zorvek-scan merge FILE... [-o OUT]                  merges every --shard I/N of one run";

// What the options give before it is checked and moved into the command
// line, and the options whose presence counts.
struct Given {
  // Kept as text, since the option is checked against names; settle() looks up the format.
  std::string format;
  std::string filesFrom;
  // Means something only when progressFlag was given: false is also what it holds when neither
  // form of the flag appears.
  bool progress = false;
  // A double, so that fractions of a second can be given; settle() turns it into milliseconds.
  double seconds = 0;
  std::string shard;
  std::vector<std::string> only;
  // These point into the CLI::App, which owns its options, so they are good only while it lives.
  // The add functions set them, and settle() reads two of them after the parse.
  CLI::Option* output = nullptr;
  CLI::Option* files = nullptr;
  CLI::Option* progressFlag = nullptr;
};

// The words an option takes: the names of a table (but the empty one).
template <typename Table>
std::vector<std::string> namesOf(const Table& table) {
  std::vector<std::string> words;
  for (const std::string_view name : table.names()) {
    // With the empty name left in, IsMember would accept an empty word as a valid choice.
    if (!name.empty()) words.emplace_back(name);
  }
  return words;
}

// Each step adds one group of options, in the order --help lists them.

// What is read, how many at a time, and where the records go.
void addRecordOptions(CLI::App& app, CommandLine& line, Given& given) {
  ScanOptions& scan = line.scan;
  app.add_option("PATH", scan.paths,
                 "Files and directories to examine; a PATH that is a symbolic link is followed")
      ->type_name("");
  auto* jobs = app.add_option("-j,--jobs", scan.jobs,
                              "Read N files at a time (default: the number of online CPUs)");
  // The range refuses 0, so leaving the option out is the only way to ask for the default.
  jobs->type_name("N")->check(CLI::Range(1U, 4096U));

  app.add_option(
         "-f,--format", given.format,
         "Record format: jsonl (default when standard output is not a terminal), csv "
         "(RFC 4180 with a header row), text (zorvek's lines, default on a terminal) or droid "
         "(DROID's CSV export, members as children)")
      ->type_name("FORMAT")
      ->check(CLI::IsMember(namesOf(kOutputFormatNames)));
  // Remembered for addRunOptions(), where --resume excludes it.
  given.output = app.add_option("-o,--output", line.output,
                                "Write the records to FILE instead of standard output");
  given.output->type_name("FILE");
}

// Which files the walk reaches.
void addWalkOptions(CLI::App& app, ScanOptions& scan, Given& given) {
  app.add_flag("-L,--follow", scan.walk.follow,
               "Follow symbolic links (a directory reached twice is walked once, a dangling "
               "link is skipped)");
  // One value for each --exclude: in "--exclude '*.o' dir", `dir` remains a PATH instead of
  // becoming a second glob.
  app.add_option("--exclude", scan.walk.excludes,
                 "Skip files and directories whose name matches the shell GLOB (a directory is "
                 "not entered); may be given more than once")
      ->type_name("GLOB")
      ->allow_extra_args(false);
  app.add_flag("--one-file-system", scan.walk.oneFileSystem,
               "Do not enter directories on other mounted file systems");
  // Remembered so that --null can require it and settle() can tell whether it was given.
  given.files = app.add_option("--files-from", given.filesFrom,
                               "Examine the paths listed in FILE (- for standard input), one a "
                               "line, in their order; a listed directory is walked");
  given.files->type_name("FILE");
  // Given without --files-from, this is a usage error at the parse.
  app.add_flag("--null", scan.nullSeparated,
               "The paths of --files-from are separated by NUL bytes, not line ends")
      ->needs(given.files);
}

// The digest field, and what standard error shows.
void addShownOptions(CLI::App& app, CommandLine& line, Given& given) {
  app.add_option("--hash", line.scan.hash,
                 "Add the digest of the whole file (with --inside: of each member's decoded "
                 "bytes too), in lowercase hex, as a field of that name")
      ->type_name("ALGORITHM")
      ->check(CLI::IsMember(namesOf(kDigestNames)));

  // The last of --progress and --no-progress counts.
  given.progressFlag = app.add_flag("--progress,!--no-progress", given.progress,
                                    "Show (--no-progress: do not show) a progress line on "
                                    "standard error (default: when it is a terminal)");
  given.progressFlag->default_str("");
  app.add_flag("--summary", line.summary,
               "Write a summary to standard error at the end (default: when it is a terminal)");
}

// --inside and its limits, and --verify.
void addInsideOptions(CLI::App& app, ScanOptions& scan, Given& given) {
  app.add_flag("--inside", scan.inside,
               "Also identify the members of containers (ZIP, RAR, LHA, CAB, gzip, tar, ISO 9660, "
               "7z, cpio...), recursively, as records after their container");
  // The options below write straight into the scan's limits. The values already there are the
  // defaults, and capture_default_str() shows them in --help, so a default is changed where
  // InsideOptions sets it, not here.
  InsideOptions& inside = scan.insideOptions;
  app.add_option("--max-depth", inside.maxDepth,
                 "With --inside: members of members down to depth N (1: only members of files "
                 "on disk)")
      ->type_name("N")
      ->check(CLI::Range(1U, 1000U))
      ->capture_default_str();
  app.add_option("--max-members", inside.maxMembers,
                 "With --inside: at most N members of one container")
      ->type_name("N")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_option("--max-records", inside.maxRecords,
                 "With --inside: at most N member records of one file on disk, its members' "
                 "members included")
      ->type_name("N")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  // The `false` makes K and KB alike count 1024: 64K is 65536 bytes.
  app.add_option("--max-member-bytes", inside.maxMemberBytes,
                 "With --inside: at most BYTES decompressed of one member (suffixes K, M, G: "
                 "powers of 1024)")
      ->type_name("BYTES")
      ->transform(CLI::AsSizeValue(false))
      ->capture_default_str();
  app.add_option("--max-container-bytes", inside.maxContainerBytes,
                 "With --inside: at most BYTES decompressed of one container, its nested "
                 "members included")
      ->type_name("BYTES")
      ->transform(CLI::AsSizeValue(false))
      ->capture_default_str();
  // Set before the option is added, because capture_default_str() reads the variable at that
  // moment. A limit of 1500 milliseconds would show as 1.5.
  given.seconds = static_cast<double>(inside.maxTime.count()) / 1000;
  app.add_option("--max-seconds", given.seconds,
                 "With --inside or --verify: at most SECONDS for one file on disk, its members "
                 "included")
      ->type_name("SECONDS")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_flag("--second-opinion", scan.secondOpinion,
               "Add libmagic's MIME type and description of each recognized file and member "
               "(magic_mime, magic)");
  app.add_flag("--verify", scan.verify,
               "Check each answer against the archive's own structure: adds evidence "
               "(structure, contradicted or signature) and evidence_detail");
}

// The page, the shard, and the run continued.
void addRunOptions(CLI::App& app, CommandLine& line, Given& given) {
  app.add_option("--report", line.report,
                 "Also write a self-contained HTML report of the collection to PAGE")
      ->type_name("PAGE.html");
  // Only the text is taken here; settle() parses it, so a malformed shard is reported there.
  app.add_option("--shard", given.shard,
                 "Examine only shard I of N (1 <= I <= N; 0/N is N/N) by a stable hash of each "
                 "path; give every shard the same arguments")
      ->type_name("I/N");
  // The delimiter splits one argument into words, and each word is checked. "--only
  // recognized,error dir" gives two statuses and leaves `dir` a PATH.
  app.add_option("--only", given.only,
                 "Write only the records of these statuses (recognized, not_recognized, error; "
                 "comma-separated); members are written when they match, whatever their "
                 "container's status")
      ->type_name("STATUS,...")
      ->delimiter(',')
      ->allow_extra_args(false)
      ->check(CLI::IsMember({"recognized", "not_recognized", "error"}));
  // The exclusion needs the pointer that addRecordOptions() stores, so that function must have run
  // before this one.
  app.add_option("--resume", line.resume,
                 "Append to FILE, a jsonl output of this command line that stopped: its torn "
                 "last line is cut off, and the files it holds are not examined again")
      ->type_name("FILE")
      ->excludes(given.output);
}

// Returns the status so that a caller can report and return in one statement.
int usageError(std::ostream& err, const std::string& message) {
  err << "zorvek-scan: " << message << "\nRun with --help for more information.\n";
  return kUsageError;
}

// The checks that no one option makes alone; moves what was given into
// `line`. Returns the usage error's message, or "".
std::string settle(CommandLine& line, const Given& given) {
  ScanOptions& scan = line.scan;
  // Asks whether the option was present, not whether its text is empty. Exactly one source of
  // paths passes: both together fail here, neither fails below.
  if (given.files->count() > 0) {
    if (!scan.paths.empty()) return "PATH arguments and --files-from exclude each other";
    scan.filesFrom = given.filesFrom;
  } else if (scan.paths.empty()) {
    return "no PATH given";
  }
  // A name the table does not know leaves line.format untouched.
  if (const auto format = kOutputFormatNames.named(given.format)) line.format = *format;
  // An unset format passes, so --resume works without -f; only another format named outright is
  // refused.
  if (!line.resume.empty() && line.format && *line.format != OutputFormat::Jsonl) {
    return "--resume continues jsonl records only";
  }
  // Assigned only when one of the two forms was given; otherwise the field keeps its value and the
  // default can still be told apart from --no-progress.
  if (given.progressFlag->count() > 0) line.progress = given.progress;
  const double seconds = given.seconds;
  // Must come before the conversion below: casting a NaN, an infinity or a double too large for
  // int64_t is undefined. The limit of 1e9 seconds is 1e12 milliseconds, which fits easily.
  if (!std::isfinite(seconds) || seconds > 1e9) return "--max-seconds is out of range";
  InsideOptions& inside = scan.insideOptions;
  // Rounded up so that a tiny positive limit does not become 0: 0.0004 seconds gives 1
  // millisecond, and 1.5 gives 1500.
  inside.maxTime = std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(seconds * 1000)));
  // Without --shard the walk keeps the shard it already had.
  if (!given.shard.empty() && !parseShard(given.shard, scan.walk.shard)) {
    return "--shard takes I/N with 0 <= I <= N and N >= 1: " + given.shard;
  }
  // The last case can stand for "error" without a test because IsMember let only the three words
  // through. A new status word needs a branch here as well as in addRunOptions().
  for (const std::string& status : given.only) {
    line.only.push_back(status == "recognized"       ? Status::Recognized
                        : status == "not_recognized" ? Status::NotRecognized
                                                     : Status::Error);
  }
  // Tested on the converted list, so it has to follow the loop above.
  if (!line.only.empty() && !line.resume.empty()) {
    return "--resume continues a run that wrote every record: it takes no --only";
  }
  if (scan.secondOpinion && !SecondOpinion::available()) {
    return "--second-opinion is not available: this build has no libmagic";
  }
  // The flag is bound to the scan's own field; the options for members carry a copy, which can be
  // made only after the parse.
  inside.verify = scan.verify;
  return {};
}

}  // namespace

// `line` may be partly filled when a status is returned, so it is meant for use only after
// nullopt. Help and version text go through `out` and `err` as app.exit() chooses; usage errors go
// to `err`.
std::optional<int> parseCommandLine(int argc, char** argv, CommandLine& line, std::ostream& out,
                                    std::ostream& err) {
  CLI::App app(kDescription, "zorvek-scan");
  app.footer(kFooter);
  app.set_version_flag("--version", "zorvek-scan " ZORVEK_VERSION, "Print the version and exit");
  app.get_formatter()->column_width(34);

  // The app keeps references to these fields and writes them during parse(), so `given` and `line`
  // must both outlive that call.
  Given given;
  // This order is the order of --help, and addRunOptions() also relies on a pointer set by this
  // first call.
  addRecordOptions(app, line, given);
  addWalkOptions(app, line.scan, given);
  addShownOptions(app, line, given);
  addInsideOptions(app, line.scan, given);
  addRunOptions(app, line, given);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version print as CLI11 does; a usage error names the
    // program first, as other tools' errors do.
    if (e.get_exit_code() == 0) return app.exit(e, out, err);
    return usageError(err, e.what());
  }
  // An empty message means that every check passed.
  if (std::string message = settle(line, given); !message.empty()) {
    return usageError(err, message);
  }
  return std::nullopt;
}

}  // namespace zorvek::scan
