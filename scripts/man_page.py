#!/usr/bin/python3
"""Writes the manual page belvane(1) from what the tool itself prints.

    man_page.py BELVANE OUT [DATE]

BELVANE is the built program. The page is made from `belvane --help`, the
help of each sub-command, `belvane functions` and `belvane codes --markdown`,
so that it says what the program says and nothing is written twice. DATE
(YYYY-MM-DD) heads the page; without it, the date of SOURCE_DATE_EPOCH or
today's.
"""
import datetime
import os
import re
import subprocess
import sys


def run(tool, *args):
    return subprocess.run([tool, *args], check=True, capture_output=True, text=True).stdout


def text(line):
    """One line of running text, safe for roff."""
    line = line.replace("\\", "\\e")
    if line.startswith((".", "'")):
        line = "\\&" + line
    return line


def option_term(term):
    """An option's name as the page shows it: bold, with real minus signs."""
    return "\\fB" + text(term).replace("-", "\\-") + "\\fR"


def parse_help(help_text):
    """CLI11's help as (description, usage, {section: [(term, description)]}, footer)."""
    lines = help_text.rstrip("\n").split("\n")
    description, usage, sections, footer = [], "", {}, []
    section = None
    i = 0
    while i < len(lines) and not lines[i].startswith("Usage:"):
        if lines[i].strip():
            description.append(lines[i].strip())
        i += 1
    if i < len(lines):
        usage = lines[i][len("Usage:"):].strip()
        i += 1
    for line in lines[i:]:
        if not line.strip():
            continue
        if re.fullmatch(r"[A-Z][A-Za-z]*:", line):
            section = line[:-1]
            sections[section] = []
        elif section and line.startswith(" " * 29) and sections[section]:
            # A continuation of the entry above, CLI11 indents it to its column.
            term, said = sections[section][-1]
            sections[section][-1] = (term, (said + " " + line.strip()).strip())
        elif section and line.startswith("  ") and not line.startswith("   "):
            term, _, said = line.strip().partition("  ")
            sections[section].append((term.strip(), said.strip()))
        else:
            section = None
            footer.append(line)
    return " ".join(description), usage, sections, footer


def paragraphs(lines):
    """A footer's lines as running paragraphs: one begins after a sentence or
    a colon ends a line and the next line starts a new sentence."""
    out, current = [], []
    indented = False
    for line in lines:
        stripped = line.strip()
        starts = stripped[:1].isupper() and not line.startswith(" ")
        if current and starts and (indented or current[-1].endswith((".", ":"))):
            out.append(" ".join(current))
            current = []
        current.append(stripped)
        indented = line.startswith(" ")
    if current:
        out.append(" ".join(current))
    return out


def entries(pairs):
    out = []
    for term, said in pairs:
        out += [".TP", option_term(term), text(said)]
    return out


def command_page(tool, name, shared_footer):
    """One sub-command's help; the footer it shares with the program's is left
    to the description."""
    description, usage, sections, footer = parse_help(run(tool, name, "--help"))
    out = [".SS " + text(name), text(description), ".PP", "\\fBbelvane " + text(
        usage[len("belvane "):] if usage.startswith("belvane ") else usage).replace("-", "\\-")
        + "\\fR"]
    for section, pairs in sections.items():
        out += [".PP", text(section) + ":", ".RS"] + entries(pairs) + [".RE"]
    for paragraph in paragraphs(footer):
        if paragraph not in shared_footer:
            out += [".PP", text(paragraph)]
    return out


def functions_page(tool):
    """`belvane functions`: a signature line, then its indented lines."""
    out = []
    for line in run(tool, "functions").rstrip("\n").split("\n"):
        if not line.strip():
            continue
        if line.startswith(" "):
            out.append(text(line.strip()))
            out.append(".br")
        elif re.match(r"[A-Z0-9_]+\(", line):
            out += [".TP", "\\fB" + text(line) + "\\fR"]
        else:
            out += [".PP", text(line)]
    return out


def codes_page(tool):
    """`belvane codes --markdown`: each table under its heading."""
    out = []
    for line in run(tool, "codes", "--markdown").split("\n"):
        if line.startswith("### "):
            out += [".SS " + text(line[4:])]
        elif line.startswith("|") and not re.fullmatch(r"\|[-:| ]+\|", line):
            cells = [cell.strip() for cell in line.strip("|").split("|")]
            if cells[0] == "code":
                continue
            out += [".TP", "\\fB" + text(cells[0]) + "\\fR", text(" | ".join(cells[1:]))]
    return out


def page_date(argv):
    if len(argv) > 3:
        return argv[3]
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    moment = datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc) if epoch \
        else datetime.datetime.now(datetime.timezone.utc)
    return moment.strftime("%Y-%m-%d")


def main(argv):
    if len(argv) not in (3, 4):
        sys.exit(__doc__)
    tool, out_path = argv[1], argv[2]
    version = run(tool, "--version").strip()
    description, usage, sections, footer = parse_help(run(tool, "--help"))
    commands = [term for term, _ in sections.get("Subcommands", [])]
    page = [
        '.TH BELVANE 1 "%s" "%s" "User Commands"' % (page_date(argv), text(version)),
        ".SH NAME",
        "belvane \\- " + text(description[0].lower() + description[1:].rstrip(".")),
        ".SH SYNOPSIS",
    ]
    for command in commands:
        usage_line = parse_help(run(tool, command, "--help"))[1]
        page += ["\\fB" + text(usage_line).replace("-", "\\-") + "\\fR", ".br"]
    page += ["\\fBbelvane \\-\\-help\\fR | \\fB\\-\\-version\\fR", ".SH DESCRIPTION",
             text(description)]
    for paragraph in paragraphs(footer):
        page += [".PP", text(paragraph)]
    page += [".SH OPTIONS"] + entries(sections.get("Options", []))
    page += [".SH COMMANDS"]
    for command in commands:
        page += command_page(tool, command, paragraphs(footer))
    page += [".SH FUNCTIONS", text("The worksheet functions \\fBbelvane call\\fR evaluates; "
                                   "\\fBbelvane functions\\fR \\fINAME\\fR shows one with its "
                                   "arguments.").replace("\\e", "\\")]
    page += functions_page(tool)
    page += [".SH CODES", text("The type codes the functions take, as "
                               "\\fBbelvane codes\\fR prints them.").replace("\\e", "\\")]
    page += codes_page(tool)
    with open(out_path, "w", encoding="utf-8") as out:
        out.write("\n".join(page) + "\n")


if __name__ == "__main__":
    main(sys.argv)
