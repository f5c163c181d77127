/*
 * Computes one real number from s, z and a depth by choosing among three representations according
 * to s. Below twoloop::kLowMax it sums a fixed table of powers and logarithms; below
 * twoloop::kMiddleMax it sums orders in z whose coefficients are built from row tables at the
 * actual s; from there on it uses precomputed polynomials in 1 - s. The last two share a step
 * scheme: step n carries z^(n/2) with integer division, so step 1 is the z^0 term, and steps above
 * the limit derived from depth are dropped. No state is kept between calls.
 */
#include <cmath>
#include <span>

#include "Math/domain/functions/Polylog.h"
#include "Math/domain/twoloop/TwoLoopConstants.h"
#include "Math/domain/twoloop/TwoLoopFunctions.h"
#include "Math/domain/twoloop/TwoLoopSeries.h"

// Imaginary part of F27 = F_2^(7): low-range double series, middle-range
// expansion in z with exact s dependence (every term carries one factor pi),
// high-range polynomials in t = 1 - s.
namespace f27_im_detail {

using twoloop::LowTerm;

// Low range: s^i z^j (ln s)^a (ln z)^b, decimals as published.
// 54 terms
constexpr LowTerm kLow[] = {
    {3.10281, 0, 0, 0, 0},
    {-9.55118, 0, 0, 2, 0},
    {-5.58505, 0, 0, 2, 1},
    {-5.58505, 0, 0, 2, 2},
    {18.3741, 0, 0, 4, 0},
    {-5.58505, 0, 0, 4, 2},
    {-17.3757, 0, 0, 6, 0},
    {7.44675, 0, 0, 6, 1},
    {-8.37758, 1, 0, 0, 0},
    {-2.792525, 1, 0, 0, 1},
    {-34.6839, 1, 0, 2, 0},
    {-39.0954, 1, 0, 2, 1},
    {-5.58505, 1, 0, 2, 2},
    {-5.58505, 1, 1, 2, 0},
    {91.4251, 1, 0, 4, 0},
    {-33.5103, 1, 0, 4, 1},
    {-27.92525, 1, 0, 4, 2},
    {-22.3402, 1, 1, 4, 1},
    {-94.1903, 1, 0, 6, 0},
    {74.4675, 1, 0, 6, 1},
    {-11.1701, 1, 1, 6, 0},
    {22.3402, 1, 1, 6, 1},
    {-9.54113, 2, 0, 0, 0},
    {-2.792525, 2, 0, 0, 1},
    {-88.6728, 2, 0, 2, 0},
    {-67.0205, 2, 0, 2, 1},
    {-5.58505, 2, 0, 2, 2},
    {-11.1701, 2, 1, 2, 0},
    {196.813, 2, 0, 4, 0},
    {-117.286, 2, 0, 4, 1},
    {-67.02075, 2, 0, 4, 2},
    {-22.3402, 2, 1, 4, 0},
    {-67.0205, 2, 1, 4, 1},
    {-209.21, 2, 0, 6, 0},
    {242.019, 2, 0, 6, 1},
    {-22.3402, 2, 1, 6, 0},
    {89.361, 2, 1, 6, 1},
    {-0.015514, 3, 0, -4, 0},
    {0.15514, 3, 0, -2, 0},
    {-9.82039, 3, 0, 0, 0},
    {-2.792525, 3, 0, 0, 1},
    {-154.918, 3, 0, 2, 0},
    {-93.084, 3, 0, 2, 1},
    {-5.58505, 3, 0, 2, 2},
    {-16.7552, 3, 1, 2, 0},
    {314.524, 3, 0, 4, 0},
    {-266.221, 3, 0, 4, 1},
    {-122.87125, 3, 0, 4, 2},
    {-78.1908, 3, 1, 4, 0},
    {-134.0415, 3, 1, 4, 1},
    {-325.499, 3, 0, 6, 0},
    {554.78, 3, 0, 6, 1},
    {-11.1701, 3, 1, 6, 0},
    {223.402, 3, 1, 6, 1},
};

// Functions of s (and ln z) that multiply a middle-range row.
enum Factor { kOne, kLnS, kLnS2, kLnS3, kLnZ, kLnSLnZ, kLnSLn1, kLnSPi2, kLi2, kLi2LnS, kLi3, kPi2, kZeta3 };

// c * factor * (s - 1)^u_pow * s^s_pow * P(s), P from s^0 upwards.
struct MiddleRow {
    Factor factor;
    double c;
    // Zero or negative and at least -12, because Powers::u_pow() negates it to index a table of 13
    // entries.
    int u_pow;
    int s_pow;
    // A view, not a copy: the coefficient arrays sit at namespace scope and so outlive the rows. A
    // temporary array here would leave the view dangling.
    std::span<const double> p;
};

// kSnPi holds the polynomial of row i (from 0) in kStepn, so the numbering follows the order of
// the rows there. The place in an array is the power of s: {1, -2} means 1 - 2s.
constexpr double kS1P0[] = {1.0, -2.0};
constexpr double kS1P1[] = {20.0, -49.0, 47.0};
constexpr double kS2P0[] = {1.0};
constexpr double kS2P1[] = {5.0, -3.0};
constexpr double kS2P2[] = {1.0};
constexpr double kS2P3[] = {5.0, -3.0};
constexpr double kS2P4[] = {1.0};
constexpr double kS2P5[] = {1.0};
constexpr double kS2P6[] = {1.0};
// Stands for 3 - 2 s^2. The zero keeps the place of the missing linear term; dropping it would
// turn the last entry into a coefficient of s.
constexpr double kS2P7[] = {3.0, 0.0, -2.0};
constexpr double kS2P8[] = {9.0, -3.0, -4.0};
constexpr double kS2P9[] = {1.0};
constexpr double kS2P10[] = {2.0, -5.0, 3.0};
constexpr double kS4P0[] = {2.0, -7.0};
constexpr double kS4P1[] = {2.0, -9.0, 7.0};
constexpr double kS4P2[] = {1.0};
constexpr double kS4P3[] = {1.0};
constexpr double kS4P4[] = {4.0, -13.0, 21.0, -11.0, 5.0};
constexpr double kS4P5[] = {2.0, -7.0, 15.0, 4.0};
constexpr double kS4P6[] = {2.0, -7.0};
constexpr double kS4P7[] = {2.0, -7.0, 14.0, -1.0, -4.0};
constexpr double kS6P0[] = {1.0, -1.0, 2.0};
constexpr double kS6P1[] = {1.0, -2.0, 3.0, -2.0};
constexpr double kS6P2[] = {1.0, -1.0, 2.0};
constexpr double kS6P3[] = {1.0};
constexpr double kS6P4[] = {4.0, 4.0, -71.0, 155.0, -166.0, 98.0, -36.0};
constexpr double kS6P5[] = {2.0, 6.0, -45.0, 61.0, -41.0, -11.0, 4.0};
constexpr double kS6P6[] = {1.0, -1.0, 2.0};
constexpr double kS6P7[] = {10.0, -10.0, -54.0, -46.0, 159.0, -240.0, 141.0, -32.0};
constexpr double kS8P0[] = {6.0, 14.0, -30.0, -405.0, 1569.0, -2535.0, 2235.0, -1037.0, 213.0};
constexpr double kS8P1[] = {3.0, 19.0, 43.0, -260.0, 225.0, -105.0, 15.0};
constexpr double kS8P2[] = {21.0, -10.0, -307.0, 1247.0, -3143.0, 3526.0, 397.0, -2577.0, 1140.0, 138.0, -72.0};
// step 1
constexpr MiddleRow kStep1[] = {
    {kLnS, 8.0 / 9.0, -3, 1, kS1P0},
    {kOne, 4.0 / 81.0, -2, 0, kS1P1},
};
// step 2
constexpr MiddleRow kStep2[] = {
    {kLi2LnS, 64.0 / 9.0, -3, 1, kS2P0},
    {kLi2, -16.0 / 9.0, -3, 0, kS2P1},
    {kLi3, -128.0 / 9.0, -3, 1, kS2P2},
    {kLnSLn1, -16.0 / 9.0, -3, 0, kS2P3},
    {kLnSPi2, 32.0 / 9.0, -3, 1, kS2P4},
    {kLnS3, 32.0 / 27.0, -3, 1, kS2P5},
    {kLnS2, -32.0 / 9.0, -2, 0, kS2P6},
    {kLnS, 16.0 / 9.0, -3, 0, kS2P7},
    {kPi2, 8.0 / 27.0, -3, 0, kS2P8},
    {kZeta3, 128.0 / 9.0, -3, 1, kS2P9},
    {kOne, 16.0 / 9.0, -3, 0, kS2P10},
};
// step 4
constexpr MiddleRow kStep4[] = {
    {kLi2, 16.0 / 9.0, -3, 0, kS4P0},
    {kLnSLn1, -16.0 / 9.0, -4, 0, kS4P1},
    {kLnSLnZ, 112.0 / 9.0, -3, 1, kS4P2},
    {kLnS2, -16.0 / 9.0, -2, 0, kS4P3},
    {kLnS, 8.0 / 9.0, -4, -2, kS4P4},
    {kLnZ, -8.0 / 9.0, -2, -2, kS4P5},
    {kPi2, -8.0 / 27.0, -3, 0, kS4P6},
    {kOne, -4.0 / 3.0, -3, -2, kS4P7},
};
// step 6
constexpr MiddleRow kStep6[] = {
    {kLi2, -32.0 / 9.0, -4, -1, kS6P0},
    {kLnSLn1, 32.0 / 9.0, -5, -1, kS6P1},
    {kLnSLnZ, 32.0 / 9.0, -4, -1, kS6P2},
    {kLnS2, 32.0 / 9.0, -3, -1, kS6P3},
    {kLnS, -8.0 / 27.0, -5, -4, kS6P4},
    {kLnZ, 8.0 / 27.0, -3, -4, kS6P5},
    {kPi2, 16.0 / 27.0, -4, -1, kS6P6},
    {kOne, 4.0 / 81.0, -4, -4, kS6P7},
};
// step 8
constexpr MiddleRow kStep8[] = {
    {kLnS, 8.0 / 81.0, -6, -6, kS8P0},
    {kLnZ, -8.0 / 81.0, -2, -6, kS8P1},
    {kOne, -2.0 / 243.0, -5, -6, kS8P2},
};


// Steps 10 ... 20 (k = 5 ... 10): the groups 1, ln s and ln z; the bracket B
// is added separately.
struct MiddleGroupStep {
    unsigned step;
    MiddleRow rows[3];
};

// From here on the coefficients are whole numbers, with the common denominator moved into the
// prefactor of the row, 1/2025 for this one.
constexpr double kP10One[] = {162.0, -36.0, -2914.0, -5862.0, 97530.0, -329152.0, 497696.0, -286926.0, -114303.0, 259230.0, -141000.0, 22550.0, -2975.0, 600.0};
constexpr double kP10LnS[] = {12.0, 42.0, -28.0, -308.0, -2793.0, 16678.0, -37042.0, 44688.0, -31672.0, 13053.0, -2720.0};
constexpr double kP10LnZ[] = {6.0, 51.0, 181.0, 301.0, -2324.0, 2220.0, -880.0, -70.0, 95.0};
constexpr double kP12One[] = {440.0, -32.0, -10212.0, -23632.0, 7888.0, 1620528.0, -7571238.0, 15372042.0, -15504288.0, 5560242.0, 3213542.0, -3254015.0, 18260.0, 907710.0, -366640.0, 57405.0, -2800.0};
constexpr double kP12LnS[] = {40.0, 184.0, 40.0, -1160.0, -2240.0, -33740.0, 269814.0, -770805.0, 1202835.0, -1141960.0, 669980.0, -228338.0, 35770.0};
constexpr double kP12LnZ[] = {20.0, 212.0, 992.0, 2592.0, 3492.0, -33768.0, 34250.0, -12355.0, -1855.0, 795.0, 585.0};
constexpr double kP14One[] = {3900.0, 100.0, -116036.0, -329570.0, 93490.0, 1362220.0, 75152140.0, -458367722.0, 1185571378.0, -1649019620.0, 1210803485.0, -277663825.0, -228715591.0, 181552504.0, -51683975.0, 30412585.0, -30028425.0, 12629064.0, -2061822.0, 52920.0};
constexpr double kP14LnS[] = {60.0, 340.0, 312.0, -1872.0, -4980.0, -1620.0, -203850.0, 1895519.0, -6594942.0, 12706683.0, -15286135.0, 11914185.0, -5940078.0, 1764766.0, -249228.0};
constexpr double kP14LnZ[] = {30.0, 380.0, 2186.0, 7436.0, 15906.0, 18216.0, -217404.0, 230279.0, -78421.0, -14581.0, 3024.0, 3864.0, 1365.0};
constexpr double kP16One[] = {23625.0, 2250.0, -884825.0, -3042036.0, -226209.0, 15476730.0, 17445585.0, 2274623550.0, -16881630069.0, 53231013434.0, -93745467315.0, 97505138700.0, -54985329535.0, 7700748318.0, 9422168487.0, -5032015758.0, -125635860.0, 1234265060.0, -1153426148.0, 767036928.0, -279185592.0, 42852040.0, -776160.0};
constexpr double kP16LnS[] = {105.0, 705.0, 1085.0, -3227.0, -12621.0, -7077.0, 23415.0, -1527750.0, 15332677.0, -62259274.0, 142823772.0, -208956160.0, 204513085.0, -134951628.0, 58367246.0, -15163436.0, 1820973.0};
constexpr double kP16LnZ[] = {105.0, 1545.0, 10505.0, 43433.0, 119873.0, 221793.0, 221793.0, -3231657.0, 3541034.0, -1160656.0, -243376.0, 26124.0, 54544.0, 27790.0, 6790.0};
constexpr double kP18One[] = {8330.0, 1225.0, -385185.0, -1565725.0, -766913.0, 8101569.0, 16471637.0, -14354375.0, 3953480265.0, -33767434535.0, 125322516107.0, -266443744245.0, 352730324065.0, -289748672815.0, 129737902497.0, -9132479783.0, -20967436048.0, 9674219718.0, -2080738170.0, 2119593546.0, -2784214188.0, 2248987986.0, -1186673418.0, 364698450.0, -50148315.0, 720720.0};
constexpr double kP18LnS[] = {56.0, 434.0, 920.0, -1480.0, -9184.0, -8932.0, 19712.0, 36344.0, -3496570.0, 37506427.0, -172618220.0, 458489680.0, -791055272.0, 934887940.0, -771128624.0, 440701576.0, -168053456.0, 38989933.0, -4262544.0};
constexpr double kP18LnZ[] = {28.0, 469.0, 3673.0, 17785.0, 59113.0, 140257.0, 231985.0, 205777.0, -3632057.0, 4091364.0, -1304928.0, -297432.0, 14292.0, 58644.0, 35460.0, 12780.0, 2430.0};
// The largest coefficient, about 1.05e14, is still below 2^53, about 9.0e15, so these whole
// numbers are held exactly and rounding starts only in the evaluation.
constexpr double kP20One[] = {268128.0, 50176.0, -15037316.0, -70758368.0, -64544240.0, 347363296.0, 986787592.0, 35646688.0, -4264570016.0, 617912883280.0, -5890389956722.0, 25054270208126.0, -62290275001696.0, 99547394852612.0, -104925681905380.0, 70557905411966.0, -25585687891288.0, 241116416108.0, 4002654161834.0, -1418993445915.0, -51123112488.0, 391122982404.0, -560776090644.0, 566827442118.0, -383737278240.0, 169998842700.0, -44806543380.0, 5447537865.0, -64864800.0};
constexpr double kP20LnS[] = {1008.0, 8848.0, 23688.0, -17352.0, -212592.0, -311184.0, 400176.0, 1492176.0, -255024.0, -264398904.0, 3069847686.0, -15725134809.0, 47354746491.0, -94116594264.0, 130519233936.0, -129492590472.0, 92277370248.0, -46472469192.0, 15829685568.0, -3301634542.0, 320836230.0};
constexpr double kP20LnZ[] = {504.0, 9464.0, 83804.0, 463964.0, 1792004.0, 5082116.0, 10736996.0, 16220516.0, 12878996.0, -273934804.0, 315821466.0, -98670339.0, -23977539.0, 157761.0, 4274181.0, 2899395.0, 1241235.0, 359415.0, 56385.0};
// Exponents follow k = step / 2: all three rows carry s^(2 - 2k), while s - 1 enters with -(k + 1)
// for 1, -(k + 2) for ln s and -2 for ln z. Step 20 (k = 10) gives s^-18 and (s - 1)^-12, and
// these extremes set the array sizes in Powers, so a further step needs larger arrays. Steps must
// ascend, since middle() stops at the first one above the limit.
constexpr MiddleGroupStep kHighOrderSteps[] = {
    {10, {{kOne, 1.0 / 2025.0, -6, -8, kP10One}, {kLnS, -4.0 / 135.0, -7, -8, kP10LnS}, {kLnZ, -4.0 / 135.0, -2, -8, kP10LnZ}}},
    {12, {{kOne, -1.0 / 10125.0, -7, -10, kP12One}, {kLnS, 4.0 / 675.0, -8, -10, kP12LnS}, {kLnZ, -4.0 / 675.0, -2, -10, kP12LnZ}}},
    {14, {{kOne, 2.0 / 297675.0, -8, -12, kP14One}, {kLnS, -8.0 / 2835.0, -9, -12, kP14LnS}, {kLnZ, -8.0 / 2835.0, -2, -12, kP14LnZ}}},
    {16, {{kOne, -1.0 / 1389150.0, -9, -14, kP16One}, {kLnS, 8.0 / 6615.0, -10, -14, kP16LnS}, {kLnZ, -4.0 / 6615.0, -2, -14, kP16LnZ}}},
    {18, {{kOne, 1.0 / 714420.0, -10, -16, kP18One}, {kLnS, -1.0 / 567.0, -11, -16, kP18LnS}, {kLnZ, -1.0 / 567.0, -2, -16, kP18LnZ}}},
    {20, {{kOne, -1.0 / 32148900.0, -11, -18, kP20One}, {kLnS, 2.0 / 25515.0, -12, -18, kP20LnS}, {kLnZ, -2.0 / 25515.0, -2, -18, kP20LnZ}}},
};

// One order of the expansion around s = 1. The numbers already contain the factor pi that middle()
// multiplies in separately: at s = 1 the two rows of kStep1 tend to 128/81, and pi times 128/81 is
// 4.96449, the first entry of kHigh. An empty second row is filled with zeros.
struct HighStep {
    unsigned step;
    double row[2][5];  // factor 1 and factor ln z, t^0 ... t^4
};

// kImF27High: step -> rows ['1', 'ℓz']
constexpr HighStep kHigh[] = {
    {1, {{4.964492094561648, -0.6981317007977318, -0.32579479370560815, -0.18616845354606182, -0.11967972013675403}, {}}},
    {2, {{-25.126044626684017, -16.441531762218297, -12.739670260838084, -10.578200186941283, -9.130437128725532}, {}}},
    {4, {{-9.153282299348039, -18.43843391995787, -29.484428830357537, -43.167588536881716, -59.199668549550246}, {-3.723369070921236, -6.050474740247009, -10.332349171806431, -15.265813190777068, -20.4785298900668}}},
    {6, {{-13.97814805375014, -45.88121537642694, -113.65495437342528, -229.22586075329383, -403.9971955539516}, {-0.930842267730309, -18.430676901060117, -51.75483008580519, -103.16391875788196, -174.70579590629714}}},
    {8, {{-17.996283842785974, -135.35554718355516, -472.35812505085903, -1200.9383413133833, -2545.7015752257666}, {-14.893476283684944, -84.70664636345812, -265.29004630313807, -624.2848808911273, -1241.9208884413238}}},
    {10, {{-45.438400411920945, -460.45774991614974, -2000.8969832546916, -6063.926888543121, -14922.183969640308}, {-57.71222059927916, -352.7892194697871, -1274.7884856566582, -3472.041658634053, -7917.744329314009}}},
    {12, {{-136.29525461574005, -1645.5778674786802, -8473.793189820017, -29701.229294840534, -83004.51592284124}, {-214.0937215779711, -1463.749466005911, -5989.876908617766, -18449.107577961182, -47241.17592958092}}},
    {14, {{-456.36056641072724, -6103.669051411126, -35945.35613138051, -142439.61797330706, -444531.89353893884}, {-790.9056468148526, -6067.540181822064, -27711.918984145486, -94930.08698994012, -268847.72545040335}}},
    {16, {{-1629.163092036405, -23281.294285910375, -152825.6982845202, -672700.699177929, -2313374.280493185}, {-2934.014827885934, -25115.05522563147, -126608.1387084309, -476515.47051732504, -1475709.220012137}}},
    {18, {{-6036.39383687799, -90657.25321279526, -651118.7801087499, -3139904.668840056, -11770925.711253678}, {-10946.705068508434, -103756.33337255889, -572261.3476707039, -2344499.3879405814, -7869957.280883137}}},
    {20, {{-22861.233438269435, -358348.4866943795, -2778402.8263374018, -14518829.460769238, -58811816.6357725}, {-41067.519729237596, -427724.1939873684, -2562496.5034840526, -11344087.093543807, -40986776.00641895}}},
};

struct MiddleValues {
    double s, ln_s, ln_z, ln_1ms, li2, li3;
};

// Turns the tag of a row into its number. The switch has no default, so a compiler that checks
// enumerations can report a tag added without a case; the return after it is reached only for a
// value outside the list.
double factor_value(Factor f, const MiddleValues& v) {
    switch (f) {
        case kOne: return 1.0;
        case kLnS: return v.ln_s;
        case kLnS2: return v.ln_s * v.ln_s;
        case kLnS3: return v.ln_s * v.ln_s * v.ln_s;
        case kLnZ: return v.ln_z;
        case kLnSLnZ: return v.ln_s * v.ln_z;
        case kLnSLn1: return v.ln_s * v.ln_1ms;
        case kLnSPi2: return v.ln_s * twoloop::kPi2;
        case kLi2: return v.li2;
        case kLi2LnS: return v.li2 * v.ln_s;
        case kLi3: return v.li3;
        case kPi2: return twoloop::kPi2;
        case kZeta3: return twoloop::kZeta3;
    }
    return 0.0;
}

// Powers (s - 1)^-k, k = 0 ... 12, and s^k, k = -18 ... 2, formed once per call.
struct Powers {
    double inverse_u[13];
    double s[21];
    // Takes the signed exponent: u_pow(-3) reads inverse_u[3]. A positive exponent would index
    // before the array.
    double u_pow(int e) const { return inverse_u[-e]; }
    // The offset puts s^0 at index 18, so s^-18 sits at 0 and s^2 at 20; the exponent has to stay
    // within these ends.
    double s_pow(int e) const { return s[e + 18]; }
};

// Builds both tables by repeated multiplication, which spares a pow() call per row. It divides by
// s and by s - 1, so neither s = 0 nor s = 1 gives usable tables.
Powers make_powers(double s) {
    Powers p{};
    const double inverse_u = 1.0 / (s - 1.0), inverse_s = 1.0 / s;
    p.inverse_u[0] = 1.0;
    for (int k = 1; k <= 12; ++k) p.inverse_u[k] = p.inverse_u[k - 1] * inverse_u;
    p.s[18] = 1.0;
    p.s[19] = s;
    p.s[20] = s * s;
    // Runs downward, each entry needing the one above it: k = 1 writes s^-1 to index 17 from s^0,
    // and k = 18 writes s^-18 to index 0.
    for (int k = 1; k <= 18; ++k) p.s[18 - k] = p.s[19 - k] * inverse_s;
    return p;
}

// Evaluates one order as the sum of its rows, still without the factors pi and z^(n/2). For kStep1
// at s = 0.5 the first row vanishes because 1 - 2s = 0, and the second gives 4/81 * 7.25 * 4 =
// 1.432.
double sum_rows(std::span<const MiddleRow> rows, const MiddleValues& v, const Powers& pw) {
    double sum = 0.0;
    for (const MiddleRow& r : rows)
        sum += r.c * factor_value(r.factor, v) * pw.u_pow(r.u_pow) * pw.s_pow(r.s_pow) * twoloop::polynomial(r.p, v.s);
    return sum;
}

// Needs 0 < s < 1 for real logarithms of s and 1 - s. Single rows have poles at s = 1 that cancel
// only in the sum: in kStep1 the leading parts are -8/9 and +8/9 over (s - 1)^2. Close to s = 1
// this cancellation costs digits, whereas the polynomials in high() have no poles.
double middle(double s, double z, unsigned steps) {
    const MiddleValues v{s,
                         std::log(s),
                         std::log(z),
                         std::log(1.0 - s),
                         Li2(s),
                         Li3(s)};
    const Powers pw = make_powers(s);
    // The same combination enters each step from 8 on, changing only in weight and power of s, so
    // it is formed once.
    const double bracket = v.li2 + v.ln_s * v.ln_1ms + v.ln_s * v.ln_s - v.ln_s * v.ln_z - twoloop::kPi2 / 6.0;
    const std::span<const MiddleRow> low_steps[] = {kStep1, kStep2, kStep4, kStep6, kStep8};
    const unsigned low_step_numbers[] = {1, 2, 4, 6, 8};
    double sum = 0.0;
    for (int i = 0; i < 5; ++i) {
        const unsigned n = low_step_numbers[i];
        // Returning is enough: both step lists ascend, so nothing in the second loop could qualify
        // either. With steps = 5 the result holds steps 1, 2 and 4.
        if (n > steps) return sum;
        double step = sum_rows(low_steps[i], v, pw);
        // Step 8 has its own row table but already carries the bracket. Index 4 and s^-2 are the k
        // and 2 - k of the loop below, for k = 8 / 2.
        if (n == 8) step += twoloop::kF27BracketWeight[4] * bracket * pw.s_pow(-2) * pw.u_pow(-3);
        sum += twoloop::kPi * std::pow(z, n / 2) * step;
    }
    for (const MiddleGroupStep& g : kHighOrderSteps) {
        if (g.step > steps) break;
        const int k = static_cast<int>(g.step / 2);
        const double step = sum_rows(g.rows, v, pw) + twoloop::kF27BracketWeight[k] * bracket * pw.s_pow(2 - k) * pw.u_pow(-3);
        sum += twoloop::kPi * std::pow(z, k) * step;
    }
    return sum;
}

// Sums polynomials in t up to t^4 for each order in z. Here t may be zero or negative, so s = 1
// and s above 1 need no special case; the neglected powers of t matter more the further s is from
// 1.
double high(double s, double z, unsigned steps) {
    const double t = 1.0 - s;
    const double ln_z = std::log(z);
    double sum = 0.0;
    for (const HighStep& h : kHigh) {
        if (h.step > steps) break;
        // Steps 1 and 2 carry no ln z; leaving it out keeps them finite at z <= 0.
        double value = twoloop::polynomial(h.row[0], t);
        // The zero second row would not be enough for steps 1 and 2: at z = 0, ln z is minus
        // infinity, and its product with 0 is NaN.
        if (h.step >= 4) value += ln_z * twoloop::polynomial(h.row[1], t);
        sum += (h.step == 1 ? 1.0 : std::pow(z, h.step / 2)) * value;
    }
    return sum;
}

}  // namespace f27_im_detail

double f_27_im(double s, double z, unsigned long depth) {
    // The depth plays no part in this range. Bounds are exclusive, so s equal to kLowMax already
    // takes the middle form, and a NaN fails both comparisons and ends in high().
    if (s < twoloop::kLowMax) return twoloop::sum_low_terms(f27_im_detail::kLow, s, z, std::log(s), std::log(z));
    const unsigned steps = twoloop::effective_depth(depth);
    if (s < twoloop::kMiddleMax) return f27_im_detail::middle(s, z, steps);
    return f27_im_detail::high(s, z, steps);
}
