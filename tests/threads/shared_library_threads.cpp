// The shared library loaded with dlopen, as a spreadsheet or a scripting
// language loads it: its thread-local storage must fit what the C library
// keeps for late-loaded libraries, and threads that were running before the
// load must calculate as correctly as threads started after it.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "threads/bond_workload.h"

namespace {

// glibc keeps roughly 1.5 KB of static thread-local storage for every
// library loaded after start-up that uses the initial-exec model. The
// library asks for a pointer and a status; a larger block would crowd out
// other late-loaded libraries and make dlopen fail where the reserve is short.
constexpr uint64_t kInitialExecBudget = 64;

// The size of the library's thread-local segment, read from its program
// headers; -1 when the file cannot be read as a 64-bit ELF object.
int64_t ThreadLocalSegmentSize(const char *path) {
  std::FILE *f = std::fopen(path, "rb");
  if (f == nullptr) return -1;
  Elf64_Ehdr header{};
  int64_t size = -1;
  if (std::fread(&header, sizeof header, 1, f) == 1 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
      header.e_phentsize == sizeof(Elf64_Phdr)) {
    size = 0;
    for (int i = 0; i < header.e_phnum; ++i) {
      Elf64_Phdr ph{};
      if (std::fseek(f, static_cast<long>(header.e_phoff + i * sizeof ph), SEEK_SET) != 0 ||
          std::fread(&ph, sizeof ph, 1, f) != 1) {
        size = -1;
        break;
      }
      if (ph.p_type == PT_TLS) size = static_cast<int64_t>(ph.p_memsz);
    }
  }
  std::fclose(f);
  return size;
}

template <class F>
bool Resolve(void *library, const char *name, F &out) {
  void *symbol = dlsym(library, name);
  out = reinterpret_cast<F>(symbol);
  return symbol != nullptr;
}

TEST(SharedLibraryThreads, ThreadLocalStorageFitsTheLateLoadReserve) {
  const int64_t size = ThreadLocalSegmentSize(BELVANE_SHARED_LIBRARY);
  ASSERT_GE(size, 0) << BELVANE_SHARED_LIBRARY;
  EXPECT_LE(static_cast<uint64_t>(size), kInitialExecBudget);
}

TEST(SharedLibraryThreads, ThreadsFromBeforeAndAfterTheLoadGiveTheSameAnswers) {
  constexpr int kEarly = 4;  // running before dlopen
  constexpr int kLate = 4;   // started after it
  constexpr uint64_t kBonds = 1500;
  ASSERT_EQ(dlopen(BELVANE_SHARED_LIBRARY, RTLD_NOLOAD | RTLD_NOW), nullptr)
      << "the library must not be loaded before the test loads it";

  WorksheetApi api{};
  bool resolved = false;
  std::vector<std::vector<double>> got(kEarly + kLate);
  std::latch loaded(1);
  std::latch start(kEarly + kLate);
  std::vector<std::thread> threads;
  auto run = [&](int t) {
    loaded.wait();
    start.arrive_and_wait();
    if (resolved) got[t] = PriceBonds(api, t * kBonds, kBonds);
  };
  for (int t = 0; t < kEarly; ++t) threads.emplace_back(run, t);

  void *library = dlopen(BELVANE_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  const std::string load_error = library == nullptr ? dlerror() : "";
  resolved = library != nullptr && Resolve(library, "KVB_YC_STRAIGHT", api.straight) &&
                        Resolve(library, "KVB_YC_OMNIVAR2", api.omnivar2) &&
                        Resolve(library, "KVB_YC_STR_RANGE", api.str_range) &&
                        Resolve(library, "KVB_YC_OMN2_RANGE", api.omn2_range) &&
                        Resolve(library, "KVB_YC_CF_RANGE", api.cf_range) &&
                        Resolve(library, "KVB_YC_CF", api.cf) &&
                        Resolve(library, "KVB_TRUE_YIELD", api.true_yield) &&
                        Resolve(library, "KVB_FORWARD_PRICE", api.forward_price);
  // Single-threaded answers first, on this thread alone.
  std::vector<std::vector<double>> wanted(kEarly + kLate);
  if (resolved)
    for (int t = 0; t < kEarly + kLate; ++t) wanted[t] = PriceBonds(api, t * kBonds, kBonds);
  loaded.count_down();
  for (int t = kEarly; t < kEarly + kLate; ++t) threads.emplace_back(run, t);
  for (std::thread &th : threads) th.join();
  ASSERT_NE(library, nullptr) << load_error;
  ASSERT_TRUE(resolved) << "an export is missing";

  for (int t = 0; t < kEarly + kLate; ++t)
    EXPECT_EQ(FirstDifference(got[t], wanted[t]), "")
        << (t < kEarly ? "thread started before the load " : "thread started after the load ") << t;
}

}  // namespace
