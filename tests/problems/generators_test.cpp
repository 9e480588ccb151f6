/*
 * Runs each problem generator with a fixed seed, on a default Settings or one with a single option
 * changed, and checks the one-based pool it fills: the size, the first and last record, and, where
 * a kind has a rule, that the records are exactly the pairs the rule admits with their result and
 * sign. The kind cases are grouped by family and joined once into a static list that the table
 * test walks. Further tests pin what the set check cannot see: how mixed kinds order their parts,
 * the paired decomposition records, the fill-in marks against a replayed random stream, and that
 * each generation replaces the whole pool.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "problems/addition_subtraction.h"
#include "problems/fill_in_decomposition.h"
#include "problems/multiplication_division.h"
#include "problems/problem_pool.h"

namespace kirune {
namespace {

// problemPool is read from index 1 up to poolCount inclusive; slot 0 and anything past poolCount
// left from an earlier fill are not returned.
std::vector<ProblemRecord> poolRecords(const ProblemPool& pool) {
  return {pool.problemPool.begin() + 1, pool.problemPool.begin() + 1 + pool.poolCount};
}

// Settings arrives by value, so the kind and the pool size written into SpinEdit2 stay local; each
// call seeds a new Random with 1, so repeated calls start from the same stream.
std::vector<ProblemRecord> generate(Settings settings, int kind) {
  settings.shurui = kind;
  ProblemPool pool;
  Random rng(1);
  print01Click(settings, pool, rng);
  EXPECT_EQ(settings.SpinEdit2, pool.poolCount) << "SpinEdit2 shows the pool size";
  return poolRecords(pool);
}

auto rowsOnly(const std::vector<int>& rows) {
  return [rows](Settings& s) {
    // All ten row boxes are cleared before the listed digits are set, so rowsOnly({}) leaves no
    // row chosen; timesRowBoxes is indexed by the row digit.
    for (int d = 0; d <= 9; ++d) s.*Settings::timesRowBoxes[static_cast<std::size_t>(d)] = false;
    for (int d : rows) s.*Settings::timesRowBoxes[static_cast<std::size_t>(d)] = true;
  };
}

auto numbersOnly(const std::vector<int>& numbers) {
  return [numbers](Settings& s) {
    // decomposeBoxes is indexed by n - 2, so the numbers 2..10 use slots 0..8.
    for (int n = 2; n <= 10; ++n) s.*Settings::decomposeBoxes[static_cast<std::size_t>(n - 2)] = false;
    for (int n : numbers) s.*Settings::decomposeBoxes[static_cast<std::size_t>(n - 2)] = true;
  };
}

bool digit(int x) { return x >= 0 && x <= 9; }

/// A kind with one option setting: its size, first and last record (the order the shuffle starts
/// from), and the rule as a condition on (first, second), from which the whole set is checked.
struct KindCase {
  std::string name;
  int kind;
  std::function<void(Settings&)> options;
  int count;
  // Records are written in the order first, second, result, sign, e.g. {2, 9, 11, kPlus} for 2 +
  // 9.
  ProblemRecord first, last;
  int sign;  // of every record; 0 when the kind mixes signs or marks blanks (checked elsewhere)
  // Left null where no pair rule describes the kind; the case is then checked only by its size and
  // its end records.
  std::function<bool(int, int)> admits;
};

void none(Settings&) {}
auto z(int Settings::*option, int item) {
  return [=](Settings& s) { s.*option = item; };
}
int quotient(int a, int d) { return a / d; }

// The additions: kinds 0 to 3, with their zero choices.
std::vector<KindCase> additionCases() {
  // Counts follow from the rules over digit pairs: sums up to 9 give 1 + 2 + ... + 10 = 55, and
  // allowing a sum of 10 adds the nine pairs 1+9..9+1 for 64. Leaving zero out gives 36 and 45,
  // and sums of at least 11 are the 100 - 64 = 36 left over.
  return {
      {"2+2 zero",
       0,
       z(&Settings::z1, 0),
       55,
       {0, 0, 0, kPlus},
       {9, 0, 9, kPlus},
       kPlus,
       [](int a, int b) { return digit(a) && digit(b) && a + b <= 9; }},
      {"2+2 no zero",
       0,
       z(&Settings::z1, 1),
       36,
       {1, 1, 2, kPlus},
       {8, 1, 9, kPlus},
       kPlus,
       [](int a, int b) { return a >= 1 && b >= 1 && a + b <= 9; }},
      {"2+2(10) zero",
       1,
       z(&Settings::z2, 0),
       64,
       {0, 0, 0, kPlus},
       {9, 1, 10, kPlus},
       kPlus,
       [](int a, int b) { return digit(a) && digit(b) && a + b <= 10; }},
      {"2+2(10) no zero",
       1,
       z(&Settings::z2, 1),
       45,
       {1, 1, 2, kPlus},
       {9, 1, 10, kPlus},
       kPlus,
       [](int a, int b) { return a >= 1 && b >= 1 && a + b <= 10; }},
      {"9+9",
       2,
       none,
       36,
       {2, 9, 11, kPlus},
       {9, 9, 18, kPlus},
       kPlus,
       [](int a, int b) { return digit(a) && digit(b) && a + b >= 11; }},
      {"*+*",
       3,
       none,
       100,
       {0, 0, 0, kPlus},
       {9, 9, 18, kPlus},
       kPlus,
       [](int a, int b) { return digit(a) && digit(b); }},
  };
}

// The subtractions: kinds 4 to 7, with their zero choices.
std::vector<KindCase> subtractionCases() {
  // Here a is the minuend: a ≤ 9 with b ≤ a gives 55 pairs, and a = 10 adds b = 0..9 for 65. For
  // 12-9, each a from 11 to 18 has 19 - a subtrahends, which gives 8 + 7 + ... + 1 = 36.
  return {
      {"9-2 zero",
       4,
       z(&Settings::z3, 0),
       55,
       {0, 0, 0, kMinus},
       {9, 9, 0, kMinus},
       kMinus,
       [](int a, int b) { return a <= 9 && b <= a; }},
      {"9-2 no zero",
       4,
       z(&Settings::z3, 1),
       36,
       {2, 1, 1, kMinus},
       {9, 8, 1, kMinus},
       kMinus,
       [](int a, int b) { return a <= 9 && b >= 1 && a - b >= 1; }},
      {"9-2(10) zero",
       5,
       z(&Settings::z4, 0),
       65,
       {0, 0, 0, kMinus},
       {10, 9, 1, kMinus},
       kMinus,
       [](int a, int b) { return a <= 10 && digit(b) && b <= a; }},
      {"9-2(10) no zero",
       5,
       z(&Settings::z4, 1),
       45,
       {2, 1, 1, kMinus},
       {10, 9, 1, kMinus},
       kMinus,
       [](int a, int b) { return a <= 10 && b >= 1 && a - b >= 1; }},
      {"12-9",
       6,
       none,
       36,
       {11, 2, 9, kMinus},
       {18, 9, 9, kMinus},
       kMinus,
       [](int a, int b) { return a >= 11 && digit(b) && digit(a - b); }},
      {"*-*",
       7,
       none,
       100,
       {0, 0, 0, kMinus},
       {18, 9, 9, kMinus},
       kMinus,
       [](int a, int b) { return digit(b) && digit(a - b); }},
  };
}

// The times tables: kinds 8 and 9, by the rows they take.
std::vector<KindCase> timesCases() {
  // The row is the first factor d; the n01 kinds drop the multiplier 0, so each row has nine
  // problems and all rows together give 90.
  return {
      {"2*2 all rows",
       8,
       none,
       100,
       {0, 0, 0, kTimes},
       {9, 9, 81, kTimes},
       kTimes,
       [](int d, int m) { return digit(d) && digit(m); }},
      {"2*2 row 7",
       8,
       rowsOnly({7}),
       10,
       {7, 0, 0, kTimes},
       {7, 9, 63, kTimes},
       kTimes,
       [](int d, int m) { return d == 7 && digit(m); }},
      {"2*2 rows 0 and 9",
       8,
       rowsOnly({0, 9}),
       20,
       {0, 0, 0, kTimes},
       {9, 9, 81, kTimes},
       kTimes,
       [](int d, int m) { return (d == 0 || d == 9) && digit(m); }},
      {"2*2 no row", 8, rowsOnly({}), 0, {}, {}, kTimes, [](int, int) { return false; }},
      {"2*2(n01) all rows",
       9,
       none,
       90,
       {0, 1, 0, kTimes},
       {9, 9, 81, kTimes},
       kTimes,
       [](int d, int m) { return digit(d) && m >= 1 && m <= 9; }},
      {"2*2(n01) rows 0 and 1",
       9,
       rowsOnly({0, 1}),
       18,
       {0, 1, 0, kTimes},
       {1, 9, 9, kTimes},
       kTimes,
       [](int d, int m) { return d <= 1 && m >= 1 && m <= 9; }},
      {"2*2(n01) no row", 9, rowsOnly({}), 0, {}, {}, kTimes, [](int, int) { return false; }},
  };
}

// The divisions: kinds 10 to 14.
std::vector<KindCase> divisionCases() {
  return {
      {"4/2",
       10,
       none,
       45,
       {1, 1, 1, kDivided},
       {81, 9, 9, kDivided},
       kDivided,
       [=](int a, int d) { return a % d == 0 && d <= quotient(a, d) && quotient(a, d) <= 9; }},
      {"4/2(n01)",
       11,
       none,
       36,
       {4, 2, 2, kDivided},
       {81, 9, 9, kDivided},
       kDivided,
       [=](int a, int d) { return a % d == 0 && d >= 2 && d <= quotient(a, d) && quotient(a, d) <= 9; }},
      {"5/2",
       12,
       none,
       120,
       {5, 2, 2, kDivided},
       {89, 9, 9, kDivided},
       kDivided,
       [=](int a, int d) { return a % d != 0 && d >= 2 && d <= quotient(a, d) && quotient(a, d) <= 9; }},
      {"*/*",
       13,
       none,
       165,
       {1, 1, 1, kDivided},
       {89, 9, 9, kDivided},
       kDivided,
       [=](int a, int d) { return d <= quotient(a, d) && quotient(a, d) <= 9; }},
      // The hard divisions: one-digit quotient, a remainder, and a borrow in the written subtraction.
      {"nan",
       14,
       none,
       100,
       {10, 3, 0, kDivided},
       {80, 9, 0, kDivided},
       kDivided,
       [=](int a, int d) {
         const int q = quotient(a, d);
         // A borrow comes when a's units digit is below that of d × q: for 21 ÷ 8, q = 2 and 16
         // ends in 6, which is above 1, so the pair is admitted with remainder 5.
         return q <= 9 && a % d >= 1 && a % 10 < (d * q) % 10;
       }},
  };
}

// Within ten without zero (kinds 15 and 16), the decompositions and the mixed kind.
std::vector<KindCase> withinTenAndMixedCases() {
  // Kinds 15 and 16 keep the same sets whatever z2 or z4 holds. Sakuranbo gives 2 (N - 1) records
  // for each chosen N, so 3 and 7 give 4 + 12 = 16 and all nine numbers give 90.
  return {
      {"2+2n0(10)",
       15,
       none,
       45,
       {1, 1, 2, kPlus},
       {9, 1, 10, kPlus},
       kPlus,
       [](int a, int b) { return a >= 1 && b >= 1 && a + b <= 10; }},
      {"2+2n0(10) ignores z2",
       15,
       z(&Settings::z2, 0),
       45,
       {1, 1, 2, kPlus},
       {9, 1, 10, kPlus},
       kPlus,
       [](int a, int b) { return a >= 1 && b >= 1 && a + b <= 10; }},
      {"9-2n0(10)",
       16,
       none,
       65,
       {0, 0, 0, kMinus},
       {10, 9, 1, kMinus},
       kMinus,
       [](int a, int b) { return a <= 10 && digit(b) && b <= a; }},
      {"9-2n0(10) ignores z4",
       16,
       z(&Settings::z4, 1),
       65,
       {0, 0, 0, kMinus},
       {10, 9, 1, kMinus},
       kMinus,
       [](int a, int b) { return a <= 10 && digit(b) && b <= a; }},
      {"sakuranbo all", 18, none, 90, {2, 1, kCircle, kTimes}, {10, kCircle, 9, kTimes}, 0, nullptr},
      {"sakuranbo 2", 18, numbersOnly({2}), 2, {2, 1, kCircle, kTimes}, {2, kCircle, 1, kTimes}, 0, nullptr},
      {"sakuranbo 3 and 7",
       18,
       numbersOnly({3, 7}),
       16,
       {3, 1, kCircle, kTimes},
       {7, kCircle, 6, kTimes},
       0,
       nullptr},
      {"sakuranbo none", 18, numbersOnly({}), 0, {}, {}, 0, nullptr},
      {"+-mixed", 19, none, 200, {0, 0, 0, kPlus}, {18, 9, 9, kMinus}, 0, nullptr},
  };
}

const std::vector<KindCase>& kindCases() {
  // Built once on first use, joined in family order, which is the order the table test walks.
  static const std::vector<KindCase> cases = [] {
    std::vector<KindCase> all;
    for (auto part : {additionCases, subtractionCases, timesCases, divisionCases, withinTenAndMixedCases}) {
      std::vector<KindCase> some = part();
      all.insert(all.end(), some.begin(), some.end());
    }
    return all;
  }();
  return cases;
}

// Any sign other than plus, minus or times is worked out as integer division.
int apply(int sign, int a, int b) {
  switch (sign) {
    case kPlus:
      return a + b;
    case kMinus:
      return a - b;
    case kTimes:
      return a * b;
    default:
      return a / b;
  }
}

TEST(Generators, EveryKindAndOption) {
  for (const KindCase& c : kindCases()) {
    SCOPED_TRACE(c.name);
    Settings settings;
    c.options(settings);
    const std::vector<ProblemRecord> records = generate(settings, c.kind);
    // An ASSERT here leaves the whole test, so a wrong count in one kind also hides every later
    // kind.
    ASSERT_EQ(static_cast<int>(records.size()), c.count);
    if (c.count > 0) {
      EXPECT_EQ(records.front(), c.first);
      EXPECT_EQ(records.back(), c.last);
    }
    if (!c.admits) continue;

    // Every problem the rule admits, each exactly once, with the result worked out and the kind's sign.
    std::set<std::tuple<int, int, int, int>> expected;
    // Division starts the second value at 1, which keeps a % d in the rules and the division in
    // apply clear of a zero divisor.
    const int smallestSecond = c.sign == kDivided ? 1 : 0;
    // a runs to 99, past the largest first value in these cases, 89 for division.
    for (int a = 0; a <= 99; ++a)
      for (int b = smallestSecond; b <= 9; ++b)
        if (c.admits(a, b)) {
          const int result = c.kind == 14 ? 0 : apply(c.sign, a, b);  // "nan" leaves the quotient unset
          expected.emplace(a, b, result, c.sign);
        }
    std::set<std::tuple<int, int, int, int>> actual;
    for (const ProblemRecord& r : records) {
      // The emplace result flags a record repeated within the pool, which comparing the sets alone
      // would hide.
      EXPECT_TRUE(actual.emplace(r.first, r.second, r.result, r.sign).second)
          << "repeated " << r.first << "," << r.second;
    }
    EXPECT_EQ(actual, expected);
  }
}

TEST(Generators, NanHoldsThe99ListedDivisionsAnd21By8) {
  const std::vector<ProblemRecord> records = generate(Settings{}, 14);
  const std::vector<std::pair<int, std::vector<int>>> listed = {
      {3, {10, 11, 20}},
      {4, {10, 11, 30, 31}},
      {6, {10, 11, 20, 21, 22, 23, 40, 41, 50, 51, 52, 53}},
      {7, {10, 11, 12, 13, 20, 30, 31, 32, 33, 34, 40, 41, 50, 51, 52, 53, 54, 55, 60, 61, 62}},
      {8, {10, 11, 12, 13, 14, 15, 20, 22, 23, 30, 31, 50, 51, 52, 53, 54, 55, 60, 61, 62, 63, 70, 71}},
      {9, {10, 11, 12, 13, 14, 15, 16, 17, 20, 21, 22, 23, 24, 25, 26, 30, 31, 32,
           33, 34, 35, 40, 41, 42, 43, 44, 50, 51, 52, 53, 60, 61, 62, 70, 71, 80}},
  };
  // Pairs are stored as (dividend, divisor); the size check at 100 catches a listed pair given
  // twice.
  std::set<std::pair<int, int>> expected = {{21, 8}};
  for (const auto& [divisor, dividends] : listed)
    for (int a : dividends) expected.emplace(a, divisor);
  ASSERT_EQ(expected.size(), 100u);

  std::set<std::pair<int, int>> actual;
  for (const ProblemRecord& r : records) actual.emplace(r.first, r.second);
  EXPECT_EQ(actual, expected);
  // 4 ÷ 7 has quotient 0, so d × q ends in 0 and 4 < 0 fails; the rule does not admit it.
  EXPECT_EQ(actual.count({4, 7}), 0u);
}

TEST(Generators, MixedDivisionInterleavesKinds10And12) {
  const std::vector<ProblemRecord> mixed = generate(Settings{}, 13);
  std::vector<ProblemRecord> exact, withRemainder;
  // Each record goes to the exact or the with-remainder list by a % d, keeping pool order within
  // each list.
  for (const ProblemRecord& r : mixed) (r.first % r.second == 0 ? exact : withRemainder).push_back(r);
  EXPECT_EQ(exact, generate(Settings{}, 10));
  EXPECT_EQ(withRemainder, generate(Settings{}, 12));
  // Interleaved, not appended: 5 ÷ 2 (q = 2, d = 2, r = 1) comes before 3 ÷ 1 (q = 3).
  const std::vector<ProblemRecord> start(mixed.begin(), mixed.begin() + 6);
  // These six run by quotient: 1 ÷ 1 for q = 1, then 2 ÷ 1, 4 ÷ 2 and 5 ÷ 2 for q = 2, then 3 ÷ 1
  // and 6 ÷ 2 for q = 3.
  const std::vector<ProblemRecord> expectedStart = {{1, 1, 1, kDivided}, {2, 1, 2, kDivided},
                                                    {4, 2, 2, kDivided}, {5, 2, 2, kDivided},
                                                    {3, 1, 3, kDivided}, {6, 2, 3, kDivided}};
  EXPECT_EQ(start, expectedStart);
}

TEST(Generators, AddSubtractMixIsAdditionsThenSubtractions) {
  const std::vector<ProblemRecord> mixed = generate(Settings{}, 19);
  const std::vector<ProblemRecord> additions = generate(Settings{}, 3);
  const std::vector<ProblemRecord> subtractions = generate(Settings{}, 7);
  ASSERT_EQ(mixed.size(), 200u);
  EXPECT_EQ(std::vector<ProblemRecord>(mixed.begin(), mixed.begin() + 100), additions);
  EXPECT_EQ(std::vector<ProblemRecord>(mixed.begin() + 100, mixed.end()), subtractions);
}

TEST(Generators, DecompositionGivesEachSplitTwiceInterleaved) {
  Settings settings;
  numbersOnly({10})(settings);
  const std::vector<ProblemRecord> tens = generate(settings, 18);
  ASSERT_EQ(tens.size(), 18u);
  for (int k = 1; k <= 9; ++k) {
    // For split k of 10, index 2k - 2 has kCircle in the result slot and index 2k - 1 has it in
    // the second slot, with k moved to the result: k = 3 gives {10, 3, kCircle} then {10, kCircle,
    // 3}.
    EXPECT_EQ(tens[static_cast<std::size_t>(2 * k - 2)], (ProblemRecord{10, k, kCircle, kTimes}));
    EXPECT_EQ(tens[static_cast<std::size_t>(2 * k - 1)], (ProblemRecord{10, kCircle, k, kTimes}));
  }

  // With all numbers: N = 2..10 in order, 2 (N - 1) records each.
  const std::vector<ProblemRecord> all = generate(Settings{}, 18);
  std::size_t i = 0;
  for (int n = 2; n <= 10; ++n)
    for (int k = 1; k <= n - 1; ++k) {
      EXPECT_EQ(all[i++], (ProblemRecord{n, k, kCircle, kTimes}));
      EXPECT_EQ(all[i++], (ProblemRecord{n, kCircle, k, kTimes}));
    }
  // i reaches 90 only after every N from 2 to 10, so equality also rules out extra records.
  EXPECT_EQ(i, all.size());
}

/// The fact a × b behind a fill-in record, or nothing when the record is not one box and one factor.
std::optional<std::pair<int, int>> fillInFact(const ProblemRecord& r) {
  // Only times records count as facts; a box on the left is solved as result / second, one on the
  // right as result / first, e.g. {kBox, 4, 28} gives (7, 4) and {3, kBox, 21} gives (3, 7). The
  // known factor must be 1..9 and divide the result.
  if (r.sign != kTimes) return std::nullopt;
  if (r.first == kBox && digit(r.second) && r.second >= 1 && r.result % r.second == 0)
    return std::pair{r.result / r.second, r.second};
  if (r.second == kBox && digit(r.first) && r.first >= 1 && r.result % r.first == 0)
    return std::pair{r.first, r.result / r.first};
  return std::nullopt;
}

std::vector<bool> leftBoxes(const ProblemPool& pool) {
  std::vector<bool> marks;
  for (int i = 1; i <= pool.poolCount; ++i)
    marks.push_back(pool.problemPool[static_cast<std::size_t>(i)].first == kBox);
  return marks;
}

TEST(Generators, FillInMarksOneFactorOfEachFactAnew) {
  Settings settings;
  Random rng(7);
  ProblemPool pool;
  mondai16Click(settings, pool, rng);
  ASSERT_EQ(pool.poolCount, 81);
  int left = 0;
  for (int i = 1; i <= 81; ++i) {
    const ProblemRecord& r = pool.problemPool[static_cast<std::size_t>(i)];
    SCOPED_TRACE(i);
    EXPECT_NE(r.first == kBox, r.second == kBox) << "exactly one box";
    const auto fact = fillInFact(r);
    ASSERT_TRUE(fact.has_value());
    // Facts run with a outer: i = 10 is (2, 1) and i = 81 is (9, 9).
    EXPECT_EQ(*fact, (std::pair{(i - 1) / 9 + 1, (i - 1) % 9 + 1})) << "a = 1..9 outer, b = 1..9 inner";
    left += r.first == kBox;
  }
  // Bounds well away from 0 and 81 catch marks that always, or never, fall on one side.
  EXPECT_GT(left, 20);
  EXPECT_LT(left, 61);

  // The marks continue the generator's stream, one draw random(2) per fact and no reseed.
  Random replay(7);
  const std::vector<bool> marks = leftBoxes(pool);
  // A 0 from random(2) puts the box on the left, so the test needs the first 81 draws of a seed-7
  // stream to be the marks, in fact order.
  for (int i = 0; i < 81; ++i) EXPECT_EQ(marks[static_cast<std::size_t>(i)], replay.random(2) == 0);

  // A second generation (the next sheet) marks anew; the facts stay.
  const ProblemPool first = pool;
  mondai16Click(settings, pool, rng);
  // rng is not reseeded, so the second sheet takes the next 81 draws and its marks must differ
  // from the first's.
  EXPECT_NE(leftBoxes(pool), marks);
  for (int i = 1; i <= 81; ++i)
    EXPECT_EQ(fillInFact(pool.problemPool[static_cast<std::size_t>(i)]),
              fillInFact(first.problemPool[static_cast<std::size_t>(i)]));
}

TEST(Generators, ReplaceTheWholePool) {
  // A smaller kind after a larger one: nothing of the old records counts, and "nan" clears the
  // quotient an earlier division kind left behind.
  Settings settings;
  ProblemPool pool;
  mondai14Click(settings, pool);
  ASSERT_EQ(pool.poolCount, 165);
  mondai15Click(settings, pool);
  EXPECT_EQ(pool.poolCount, 100);
  for (int i = 1; i <= 100; ++i) EXPECT_EQ(pool.problemPool[static_cast<std::size_t>(i)].result, 0);
  mondai03Click(settings, pool);
  EXPECT_EQ(pool.poolCount, 36);
}

}  // namespace
}  // namespace kirune
