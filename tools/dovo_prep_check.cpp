// Developer tool: preparation determinism and parse coverage over a corpus.
//
//   dovo_prep_check [DIR]
//
// Prepares every .py file under DIR (default: the standard library of
// python3.13, found through its sysconfig) with keep-going on 1, 2 and 4
// workers and compares a SHA-256 digest of the prepared records and errors.
// Checks every prepared record's line and segment invariants. Then asks
// python3.13 to compile every file reported as a parse error:
// any file that Python accepts is a parser fault and is listed. Exits 0
// when the digests agree and no such file exists.

#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../bench/stdlib_corpus.h"
#include "preparation/python.h"
#include "preparation/source.h"

namespace {

namespace fs = std::filesystem;

// Incremental SHA-256 over an OpenSSL digest context. Fields are fed with add and add_number in a
// fixed order, then hex is called once, because it finalizes the context.
class Digest {
  public:
    Digest() : context_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(context_, EVP_sha256(), nullptr); }
    ~Digest() { EVP_MD_CTX_free(context_); }
    void add(std::string_view bytes) {
        // Each string is preceded by its length as eight bytes in host order, so field boundaries
        // enter the digest: "ab" then "c" hashes differently from "a" then "bc".
        uint64_t size = bytes.size();
        EVP_DigestUpdate(context_, &size, sizeof size);
        EVP_DigestUpdate(context_, bytes.data(), bytes.size());
    }
    // Numbers are fixed-width, so they need no length prefix.
    void add_number(uint64_t value) { EVP_DigestUpdate(context_, &value, sizeof value); }
    std::string hex() {
        unsigned char out[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        EVP_DigestFinal_ex(context_, out, &length);
        std::string text;
        char pair[3];
        // Each byte becomes two lowercase hex digits; for SHA-256 the length is 32, which gives 64
        // characters.
        for (unsigned int i = 0; i < length; ++i) {
            std::snprintf(pair, sizeof pair, "%02x", out[i]);
            text += pair;
        }
        return text;
    }

  private:
    EVP_MD_CTX* context_;
};

// Hashes every field of each record and each error in the order the result holds them. Two runs
// agree only if they produced the same records and errors in the same order.
std::string digest_of(const dovo::PreparedSources& prepared) {
    Digest digest;
    for (const dovo::PreparedFile& file : prepared.files) {
        digest.add(file.path.native());
        digest.add(file.source);
        digest.add(file.normalized);
        for (const dovo::NormalizedLine& line : file.lines) {
            digest.add_number(line.start);
            digest.add_number(line.end);
            digest.add_number(line.source_line);
            digest.add_number(static_cast<uint64_t>(line.context));
            digest.add_number(static_cast<uint64_t>(line.scope));
            digest.add_number(line.significant);
        }
        for (const dovo::NormalizedSegment& segment : file.segments) {
            digest.add_number(segment.start);
            digest.add_number(segment.end);
        }
        for (const uint32_t hash : file.line_hashes)
            digest.add_number(hash);
        digest.add_number(file.source_lines);
    }
    for (const dovo::OperationalError& error : prepared.errors) {
        digest.add_number(static_cast<uint64_t>(error.kind));
        digest.add(error.path.value_or(""));
        digest.add(error.message());
    }
    return digest.hex();
}

// The first broken invariant of a prepared file's lines and segments, or
// nothing when the record is sound.
std::string broken_invariant(const dovo::PreparedFile& file) {
    uint32_t expected_start = 0;
    for (size_t i = 0; i < file.lines.size(); ++i) {
        const dovo::NormalizedLine& line = file.lines[i];
        // Checking end against the size first keeps the read of normalized[end] in bounds; end >
        // start rules out empty lines.
        if (line.start != expected_start || line.end <= line.start ||
            line.end >= file.normalized.size() || file.normalized[line.end] != '\n') {
            return "line " + std::to_string(i) + " does not follow its predecessor";
        }
        std::string_view text(file.normalized.data() + line.start, line.end - line.start);
        // The slice must equal its own trim and hold no newline, so each line has no leading or
        // trailing white space.
        if (dovo::trim_white_space(text) != text || text.find('\n') != text.npos) {
            return "line " + std::to_string(i) + " is not trimmed";
        }
        // source_line must strictly increase from one normalized line to the next.
        if (i > 0 && line.source_line <= file.lines[i - 1].source_line) {
            return "line " + std::to_string(i) + " does not advance its source line";
        }
        expected_start = line.end + 1;
    }
    // Bytes after the last line's newline are rejected; an empty file passes with no lines and an
    // empty text.
    if (expected_start != file.normalized.size()) return "normalized text has a tail";
    // Segments are half-open ranges of line indices that must follow each other without gaps or
    // empty ranges, from 0 to the line count. For 5 lines, [0,2) and [2,5) pass, but [0,2) and
    // [3,5) do not.
    uint32_t covered = 0;
    for (const dovo::NormalizedSegment& segment : file.segments) {
        if (segment.start != covered || segment.end <= segment.start) return "segments leave a gap";
        covered = segment.end;
    }
    if (covered != file.lines.size()) return "segments do not cover the lines";
    return {};
}

// The files among `paths` that python3.13 compiles without error.
std::vector<std::string> accepted_by_python(const std::vector<fs::path>& paths) {
    // The paths go through a file, one per line in raw bytes, rather than on the command line.
    // Python decodes them with surrogateescape, so undecodable bytes in names survive the trip.
    fs::path list = fs::temp_directory_path() / "dovo_prep_check_paths.txt";
    {
        std::ofstream out(list, std::ios::binary);
        for (const fs::path& path : paths)
            out << path.native() << '\n';
    }
    // Python prints each path that compiles; a file that raises SyntaxError or ValueError prints
    // nothing, and stderr is discarded.
    std::string output = dovo::bench::command_output(
        "PYENV_VERSION=3.13.0 python3.13 -c \"import sys\n"
        "for p in open(sys.argv[1], 'rb').read().decode('utf-8', "
        "'surrogateescape').splitlines():\n"
        "    try:\n"
        "        compile(open(p, 'rb').read(), p, 'exec', dont_inherit=True)\n"
        "        print(p)\n"
        "    except (SyntaxError, ValueError):\n"
        "        pass\n\" '" +
        list.string() + "' 2>/dev/null");
    std::error_code ignored;
    fs::remove(list, ignored);
    std::vector<std::string> accepted;
    // Splits the output at newlines; a final newline ends the loop without an empty entry, so
    // "a\nb\n" gives "a" and "b".
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        accepted.push_back(output.substr(start, end - start));
        start = end + 1;
    }
    return accepted;
}

}  // namespace

int main(int argc, char** argv) {
    // python_stdlib yields an empty path when no standard library is found, which the next check
    // turns into exit status 2.
    fs::path root = argc > 1 ? fs::path(argv[1]) : dovo::bench::python_stdlib();
    if (root.empty()) {
        std::fprintf(stderr, "error: no directory given and python3.13 not found\n");
        return 2;
    }
    auto inputs = dovo::build_source_inputs(dovo::bench::python_files(root).paths, std::nullopt);
    std::printf("%zu files under %s\n", inputs.size(), root.c_str());

    std::string first_digest;
    bool same = true;
    dovo::PreparedSources reference;
    // The 1-worker run becomes the reference; the 2- and 4-worker runs only have their digests
    // compared with it. Any dependence of records or error order on the worker count therefore
    // shows as DIFFER.
    for (size_t workers : std::initializer_list<size_t>{1, 2, 4}) {
        auto prepared =
            dovo::prepare_sources(inputs, {}, workers, root, dovo::FailurePolicy::KeepGoing);
        // KeepGoing collects per-file failures into errors, so only a failure of the preparation
        // as a whole ends the tool here.
        if (!prepared) {
            std::fprintf(stderr, "error: %s\n", prepared.error().message().c_str());
            return 2;
        }
        std::string digest = digest_of(*prepared);
        std::printf("workers %zu: %zu files, %zu errors, digest %s\n", workers,
                    prepared->files.size(), prepared->errors.size(), digest.c_str());
        // A SHA-256 hex string is never empty, so an empty first_digest marks the first run.
        if (first_digest.empty()) {
            first_digest = digest;
            reference = std::move(*prepared);
        } else if (digest != first_digest) {
            same = false;
        }
    }

    size_t unsound = 0;
    for (const dovo::PreparedFile& file : reference.files) {
        std::string broken = broken_invariant(file);
        if (broken.empty()) continue;
        ++unsound;
        std::printf("unsound record %s: %s\n", file.path.c_str(), broken.c_str());
    }

    std::vector<fs::path> parse_failures;
    for (const dovo::OperationalError& error : reference.errors) {
        std::printf("  %s: %s\n", dovo::kind_name(error.kind).data(), error.message().c_str());
        if (error.kind == dovo::OperationalErrorKind::Parse && error.path) {
            // Error paths are joined to root; for an absolute path, operator/ returns that path
            // unchanged.
            parse_failures.push_back(root / *error.path);
        }
    }
    std::vector<std::string> wrongly_rejected = accepted_by_python(parse_failures);
    for (const std::string& path : wrongly_rejected)
        std::printf("python accepts: %s\n", path.c_str());
    std::printf(
        "digests %s; %zu unsound records; %zu parse errors, %zu of them accepted by python3.13\n",
        same ? "agree" : "DIFFER", unsound, parse_failures.size(), wrongly_rejected.size());
    // Exits 1 for differing digests, any unsound record or any parse error that Python accepts;
    // status 2 is used only for the earlier setup failures.
    return same && unsound == 0 && wrongly_rejected.empty() ? 0 : 1;
}
