# Type stubs of belvane.codes: the members are made from the tables
# `belvane codes` prints; these are their names.
import enum

class RetType(enum.IntEnum):
    AIBD_YIELD = 0
    SEMI_ANNUAL_YIELD = 1
    MMKT_YIELD = 2
    SIMPLE_YIELD = 3
    CURRENT_YIELD = 4
    MMKT_CURRENT_YIELD = 5
    DISCOUNT_YIELD = 6
    CLEAN_PRICE = 7
    DIRTY_PRICE = 8
    DURATION = 9
    MODIFIED_DURATION = 10
    DOLLAR_DURATION = 11
    MODIFIED_DURATION_SA = 12
    DOLLAR_DURATION_SA = 13
    CONVEXITY = 14
    CONVEXITY_GAIN = 15
    CONVEXITY_SA = 16
    CONVEXITY_GAIN_SA = 17
    PREVIOUS_COUPON_DATE = 18
    NEXT_COUPON_DATE = 19
    ACCRUED_DAYS = 20
    DAYS_TO_NEXT_COUPON = 21
    DAYS_PER_ANNUM = 22
    ACTUAL_ACCRUED_DAYS = 23
    ACTUAL_DAYS_TO_NEXT_COUPON = 24
    COUPONS_LEFT = 25
    REDEMPTION_DATE = 26
    STATUS = 27
    YIELD_ELASTICITY = 28
    COUPON_ADJUSTMENT = 29
    ACCRUED_INTEREST = 30
    SEMI_ANNUAL_YIELD_ACT_ACT = 31

class DriveType(enum.IntEnum):
    AIBD_YIELD = 0
    SEMI_ANNUAL_YIELD = 1
    MMKT_YIELD = 2
    SIMPLE_YIELD = 3
    CURRENT_YIELD = 4
    MMKT_CURRENT_YIELD = 5
    DISCOUNT_YIELD = 6
    CLEAN_PRICE = 7
    DIRTY_PRICE = 8

class AccType(enum.IntEnum):
    THIRTY_E_360 = 0
    THIRTY_360 = 1
    ACT_360 = 2
    ACT_365 = 3
    ACT_ACT = 4
    ACT_ACT_TRADE_DATE = 5
    THIRTY_E_360_PLUS_DAY = 6
    THIRTY_360_PLUS_DAY = 7
    ACT_ACT_PLUS_DAY = 8

class InstType(enum.IntEnum):
    FLOATING_RATE_NOTE = 0
    INSTALMENT = 1
    ANNUITY = 2
    MONEY_MARKET_COUPON = 3
    PLAIN = 4
    CALLABLE_INSTALMENT = 5

class TypeIntSt(enum.IntEnum):
    REGULAR = 0
    LONG_FIRST = 1
    SHORT_FIRST = 2
    EX_DIVIDEND = 3
    GIVEN_PERIOD = 4

def describe(cls: type[enum.IntEnum], indent: int = ..., width: int = ...) -> str: ...
