// file_clock.cpp - real or fixed dates and UUIDs for the files being written.
#include "file_clock.h"

#include "rootio/source_date_epoch.h"
#include "rootio/testing.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <random>
#include <string>

namespace rootio {

namespace {
bool gFixed = false;
std::uint32_t gFixedDatime = 0;
uuid_bytes gFixedUuid{};

// SOURCE_DATE_EPOCH, the reproducible-builds convention: seconds since 1970 in decimal digits, up
// to the end of the year 9999. Anything else there is not a time and leaves the real clock in
// charge; the program is told so through malformed_source_date_epoch().
constexpr long long kLatestEpoch = 253402300799LL; // 9999-12-31 23:59:59 UTC

struct epoch_setting {
   bool malformed = false;
   std::string text; // the value, when it is set but not a time
   std::optional<std::time_t> seconds;
};

epoch_setting read_source_date_epoch()
{
   epoch_setting setting;
   const char *text = std::getenv("SOURCE_DATE_EPOCH");
   if (!text)
      return setting;
   long long seconds = 0;
   for (const char *p = text; *p; ++p) {
      const bool digit = *p >= '0' && *p <= '9';
      if (digit)
         seconds = seconds * 10 + (*p - '0');
      if (!digit || seconds > kLatestEpoch) {
         setting.malformed = true;
         setting.text = text;
         return setting;
      }
   }
   if (!*text)
      setting.malformed = true;
   else
      setting.seconds = static_cast<std::time_t>(seconds);
   return setting;
}

// Read once, so that every file of the run and the program's warning see the same value.
const epoch_setting &source_date_epoch_setting()
{
   static const epoch_setting setting = read_source_date_epoch();
   return setting;
}

std::optional<std::time_t> source_date_epoch() { return source_date_epoch_setting().seconds; }

// 100-nanosecond intervals since the Gregorian reform, 1582-10-15, the time of a version 1 UUID.
constexpr std::uint64_t kGregorianToUnix = 0x01B21DD213814000ULL;

uuid_bytes version1_uuid(std::uint64_t t, std::uint64_t r)
{
   uuid_bytes u{};
   std::uint32_t time_low = static_cast<std::uint32_t>(t);
   std::uint16_t time_mid = static_cast<std::uint16_t>(t >> 32);
   std::uint16_t time_hi = static_cast<std::uint16_t>(((t >> 48) & 0x0fff) | 0x1000);
   std::uint16_t clock_seq = static_cast<std::uint16_t>((r & 0x3fff) | 0x8000);
   u[0] = static_cast<std::uint8_t>(time_low >> 24);
   u[1] = static_cast<std::uint8_t>(time_low >> 16);
   u[2] = static_cast<std::uint8_t>(time_low >> 8);
   u[3] = static_cast<std::uint8_t>(time_low);
   u[4] = static_cast<std::uint8_t>(time_mid >> 8);
   u[5] = static_cast<std::uint8_t>(time_mid);
   u[6] = static_cast<std::uint8_t>(time_hi >> 8);
   u[7] = static_cast<std::uint8_t>(time_hi);
   u[8] = static_cast<std::uint8_t>(clock_seq >> 8);
   u[9] = static_cast<std::uint8_t>(clock_seq);
   for (int i = 0; i < 6; ++i)
      u[10 + i] = static_cast<std::uint8_t>(r >> (16 + 8 * i));
   u[10] |= 0x01; // multicast bit: a random node, not a network address
   return u;
}

// FNV-1a, 64 bits: the clock sequence and node of a reproducible UUID come from the file's name.
std::uint64_t name_hash(const std::string &name)
{
   std::uint64_t h = 0xcbf29ce484222325ULL;
   for (unsigned char c : name) {
      h ^= c;
      h *= 0x100000001b3ULL;
   }
   return h;
}

} // namespace

std::uint32_t current_datime()
{
   if (gFixed)
      return gFixedDatime;
   std::tm t{};
   if (const std::optional<std::time_t> epoch = source_date_epoch()) {
      // In UTC, so that the bytes do not depend on the time zone either.
#if defined(_WIN32)
      gmtime_s(&t, &*epoch);
#else
      gmtime_r(&*epoch, &t);
#endif
   } else {
      std::time_t now = std::time(nullptr);
#if defined(_WIN32)
      localtime_s(&t, &now);
#else
      localtime_r(&now, &t);
#endif
   }
   int year = t.tm_year + 1900;
   if (year < 1995)
      year = 1995;
   return (static_cast<std::uint32_t>(year - 1995) << 26) | (static_cast<std::uint32_t>(t.tm_mon + 1) << 22) |
          (static_cast<std::uint32_t>(t.tm_mday) << 17) | (static_cast<std::uint32_t>(t.tm_hour) << 12) |
          (static_cast<std::uint32_t>(t.tm_min) << 6) | static_cast<std::uint32_t>(t.tm_sec);
}

uuid_bytes new_uuid(const std::string &file_name)
{
   if (gFixed)
      return gFixedUuid;
   if (const std::optional<std::time_t> epoch = source_date_epoch())
      return version1_uuid(static_cast<std::uint64_t>(*epoch) * 10000000ULL + kGregorianToUnix, name_hash(file_name));
   using namespace std::chrono;
   auto since_epoch = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
   std::uint64_t t = static_cast<std::uint64_t>(since_epoch / 100) + kGregorianToUnix;
   static std::mt19937_64 rng{std::random_device{}()};
   return version1_uuid(t, rng());
}

bool reproducible_files() { return source_date_epoch().has_value(); }

const char *malformed_source_date_epoch()
{
   const epoch_setting &setting = source_date_epoch_setting();
   return setting.malformed ? setting.text.c_str() : nullptr;
}

namespace testing {
void set_fixed_clock(unsigned datime, const unsigned char uuid[16])
{
   gFixed = true;
   gFixedDatime = datime;
   std::memcpy(gFixedUuid.data(), uuid, 16);
}
void use_real_clock() { gFixed = false; }
} // namespace testing

} // namespace rootio
