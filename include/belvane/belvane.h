/* BELVANE public C interface: the exported worksheet functions and the host's
 * floating-point array record. A C or C++ program may call these directly;
 * every function returns a number (or the address of a static array) and
 * never fails outward. A failed calculation returns 0 and leaves its status
 * code readable through return type 27, cell 27 of an array result, or
 * KVB_LAST_STATUS.
 *
 * Conventions: dates are spreadsheet serial day numbers (1 = 1 January 1900,
 * below 1 = not given); rates and yields in percent per annum; prices per 100
 * nominal.
 *
 * Threads: every function may be called from any number of threads at once,
 * and each gives on every thread exactly the answers it gives on one. All a
 * calculation writes is kept per thread: the bond description, the results
 * and the engine's working state, the status (return type 27, cell 27 of an
 * array), and the 31-cell array the range functions (KVB_YC_CF_RANGE among
 * them) return. So:
 *   - the status read back is that of the calling thread's own last
 *     calculation, whatever other threads have done since;
 *   - a returned array belongs to the calling thread; no other thread's
 *     calls change it, and it stays valid until the same thread calls this
 *     library again or ends. Copy it out before either. The library never
 *     frees it on its own, and a caller never does.
 * A thread's records (under 1 KB) are made on its first calculation and
 * released when the thread ends. Nothing is locked and nothing is shared
 * between threads but constant tables. */

/* The coded arguments (RET_TYPE, DRIVE_TYPE, ACC_TYPE, INST_TYPE,
 * TYPE_INT_ST) and the cells of the range results: docs/reference/codes.md
 * and docs/reference/functions.md, generated from the tables that
 * `belvane codes` and `belvane functions` print. RET_TYPE 27, and cell 27 of
 * a range result, is the status. */
#ifndef BELVANE_BELVANE_H
#define BELVANE_BELVANE_H

#include <stdint.h>

#if defined(_WIN32)
#define BELVANE_CALL __stdcall
#else
#define BELVANE_CALL
#endif

#if defined(BELVANE_BUILDING) && !defined(_WIN32)
#define BELVANE_EXPORT __attribute__((visibility("default")))
#else
#define BELVANE_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The host's floating-point array: rows x columns doubles stored row by row,
 * the first of them 8 bytes after the start of the record. */
typedef struct FpArray {
  uint16_t rows;
  uint16_t columns;
  double array[1];
} FpArray;

/* The cells of a range bond function's 1 x 31 result, the cell that holds
 * its status (and the return type that gives the status as a single value),
 * and the highest return type of the single-value bond functions. */
#define KVB_RANGE_CELLS 31
#define KVB_STATUS_CELL 27
#define KVB_LAST_RETURN_TYPE 31

/* ---- Single-value bond functions: one result chosen by RET_TYPE 0..31 ---- */

BELVANE_EXPORT double BELVANE_CALL KVB_YC_STRAIGHT(
    int16_t RET_TYPE, int16_t DRIVE_TYPE, double DRIVE_VALUE, double VALUE_DATE,
    double CPA, double COUPON, double MAT_DATE, double REDEM_PRICE, double ACC_TYPE);

/* ARRAY holds VALUE_DATE .. FRN_MARGIN (18 values) in storage order. */
BELVANE_EXPORT double BELVANE_CALL KVB_YC_OMNIVAR(
    int16_t RET_TYPE, int16_t DRIVE_TYPE, double DRIVE_VALUE, FpArray *ARRAY);

BELVANE_EXPORT double BELVANE_CALL KVB_YC_OMNIVAR2(
    int16_t RET_TYPE, int16_t DRIVE_TYPE, double DRIVE_VALUE, double VALUE_DATE,
    double CPA, double COUPON, double MAT_DATE, double REDEM_PRICE, double ACC_TYPE,
    double INST_TYPE, double MMKT_DPA, double CALL_DATE, double CALL_PRICE,
    double INT_ST_DATE, double TYPE_INT_ST, double INT_END_DATE, double END_DATE,
    double TRADE_DATE, double FRN_SHORT, double FRN_LONG, double FRN_MARGIN);

/* ---- Range bond functions: 1 x 31 results, cell 27 the status ---- */

BELVANE_EXPORT FpArray *BELVANE_CALL KVB_YC_STR_RANGE(
    int16_t DRIVE_TYPE, double DRIVE_VALUE, double VALUE_DATE, double CPA,
    double COUPON, double MAT_DATE, double REDEM_PRICE, double ACC_TYPE);

BELVANE_EXPORT FpArray *BELVANE_CALL KVB_YC_OMNV_RANGE(
    int16_t DRIVE_TYPE, double DRIVE_VALUE, FpArray *ARRAY);

BELVANE_EXPORT FpArray *BELVANE_CALL KVB_YC_OMN2_RANGE(
    int16_t DRIVE_TYPE, double DRIVE_VALUE, double VALUE_DATE, double CPA,
    double COUPON, double MAT_DATE, double REDEM_PRICE, double ACC_TYPE,
    double INST_TYPE, double MMKT_DPA, double CALL_DATE, double CALL_PRICE,
    double INT_ST_DATE, double TYPE_INT_ST, double INT_END_DATE, double END_DATE,
    double TRADE_DATE, double FRN_SHORT, double FRN_LONG, double FRN_MARGIN);

/* ---- Irregular cash flows ---- */

/* Dated form: TIME_CF is n x 2 (date, amount) and VALUE_DATE a single cell
 * (negative for a 31 x 1 result). Two-range form: times in years and amounts. */
BELVANE_EXPORT FpArray *BELVANE_CALL KVB_YC_CF_RANGE(
    int16_t DRIVE_TYPE, double DRIVE_VALUE, FpArray *TIME_CF, FpArray *VALUE_DATE);

BELVANE_EXPORT double BELVANE_CALL KVB_YC_CF(
    int16_t RET_TYPE, int16_t DRIVE_TYPE, double DRIVE_VALUE, FpArray *TIME_CF,
    double VALUE_DATE);

/* ---- True yield and forward price; HOLS may be null ---- */

BELVANE_EXPORT double BELVANE_CALL KVB_TRUE_YIELD(
    int16_t DRIVE_TYPE, double DRIVE_VALUE, double VALUE_DATE, double CPA,
    double COUPON, double MAT_DATE, double REDEM_PRICE, double ACC_TYPE,
    double INST_TYPE, double MMKT_DPA, double CALL_DATE, double CALL_PRICE,
    double INT_ST_DATE, double TYPE_INT_ST, double INT_END_DATE, double END_DATE,
    double TRADE_DATE, double FRN_SHORT, double FRN_LONG, double FRN_MARGIN,
    FpArray *HOLS);

BELVANE_EXPORT double BELVANE_CALL KVB_FORWARD_PRICE(
    double FORWARD_VD, double REPO_RATE, int16_t DRIVE_TYPE, double DRIVE_VALUE,
    double VALUE_DATE, double CPA, double COUPON, double MAT_DATE,
    double REDEM_PRICE, double ACC_TYPE, double INST_TYPE, double MMKT_DPA,
    double CALL_DATE, double CALL_PRICE, double INT_ST_DATE, double TYPE_INT_ST,
    double INT_END_DATE, double END_DATE, double TRADE_DATE, double FRN_SHORT,
    double FRN_LONG, double FRN_MARGIN, FpArray *HOLS);

/* ---- Bill equivalent yield, version and value access ---- */

BELVANE_EXPORT double BELVANE_CALL KVB_EQ_BOND_YIELD(
    double BILL_DISCOUNT, double VALUE_DATE, double MATURITY_DATE);

/* The library version as major x 100 + minor x 10 + patch: 800 for 8.0.0. */
BELVANE_EXPORT int32_t BELVANE_CALL KVB_GETVERSION(void);

/* The double at P, or -99999999.9 for a null pointer. */
BELVANE_EXPORT double BELVANE_CALL KVB_OMNVDPTOD(double *P);

/* Element INDEX (1-based, storage order) of A, or -99999999.9. */
BELVANE_EXPORT double BELVANE_CALL KVB_OMNVAPTOD(FpArray *A, int16_t INDEX);

/* ---- Status of the calling thread's last calculation ---- */

/* The status code that the calling thread's last calculation by any function
 * above recorded: 0 after success, else category x 256 + number (519 is
 * "D;7", Bad MMKT DPA), the number return type 27 gives. Call it right after
 * the function whose outcome it is to tell: every calculation records its
 * own. It is the one way to read the status of KVB_TRUE_YIELD,
 * KVB_FORWARD_PRICE and KVB_EQ_BOND_YIELD, which return a bare number (0
 * when they fail). Not registered as a worksheet function. */
BELVANE_EXPORT int32_t BELVANE_CALL KVB_LAST_STATUS(void);

/* The catalogue's message for a status code: "OK" for 0, "Bad MMKT DPA" for
 * 519, "Unknown Error" for a code without a message of its own. A constant
 * text, never null and never to be freed. Not registered. */
BELVANE_EXPORT const char *BELVANE_CALL KVB_STATUS_MESSAGE(int32_t CODE);

#ifdef __cplusplus
}
#endif

#endif /* BELVANE_BELVANE_H */
