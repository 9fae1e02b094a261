"""The codes of the coded arguments as IntEnum classes, made from the tables
that ``belvane codes`` prints: `RetType` (ret_type, and the cells of the
range results), `DriveType` (drive_type), `AccType` (acc_type), `InstType`
(inst_type) and `TypeIntSt` (type_int_st). A member is accepted wherever
its int is, and gives the same result.

Examples
--------
>>> from belvane.codes import AccType, DriveType, RetType
>>> int(AccType.ACT_365), DriveType.CLEAN_PRICE.value, RetType(27).name
(3, 7, 'STATUS')
"""

import enum
import re

from . import _belvane

_TABLES = {argument: (title, rows) for argument, title, rows in _belvane.code_tables()}


def _code(text):
    """The int of a table's code: "7" is 7, ">= 8" 8; "other" (a row that
    stands for every code not listed, such as the regular schedule of
    TYPE_INT_ST) is 0."""
    match = re.search(r"-?\d+", text)
    return int(match.group()) if match else 0


def _make(class_name, argument):
    title, rows = _TABLES[argument]
    members = {name: _code(code) for code, _, name in rows if name}
    cls = enum.IntEnum(class_name, members, module=__name__)
    meanings = {name: (code, meaning) for code, meaning, name in rows if name}
    for member in cls:
        code, meaning = meanings[member.name]
        member.__doc__ = meaning if code.strip().lstrip("-").isdigit() else f"{code}: {meaning}"
    cls.__doc__ = title
    return cls


RetType = _make("RetType", "RET_TYPE")
DriveType = _make("DriveType", "DRIVE_TYPE")
AccType = _make("AccType", "ACC_TYPE")
InstType = _make("InstType", "INST_TYPE")
TypeIntSt = _make("TypeIntSt", "TYPE_INT_ST")

__all__ = ["AccType", "DriveType", "InstType", "RetType", "TypeIntSt"]


def describe(cls, indent=8, width=79):
    """The members of a code class as the lines of a parameter's
    description in a docstring: "0 ``THIRTY_E_360``: 30E/360 ...", one
    member a line, wrapped."""
    import textwrap
    rows = {name: (code, meaning) for code, meaning, name in _TABLES[_ARGUMENT[cls]][1]}
    out = []
    for member in cls:
        code, meaning = rows[member.name]
        first = f"{code} ``{cls.__name__}.{member.name}``: {meaning}"
        out.append(textwrap.fill(first, width, initial_indent=" " * indent,
                                 subsequent_indent=" " * (indent + 4), break_on_hyphens=False))
    return "\n".join(out)


_ARGUMENT = {RetType: "RET_TYPE", DriveType: "DRIVE_TYPE", AccType: "ACC_TYPE",
             InstType: "INST_TYPE", TypeIntSt: "TYPE_INT_ST"}
