// Writes what Calc needs to know about the worksheet functions, from the
// add-in's registration table: the UNO interface (IDL), the add-in
// configuration (names, help texts, argument names and categories shown by
// the Function Wizard, the names Excel's formats carry) and the C++ methods
// that forward each call to the library. The argument descriptions come from
// the code tables and argument texts the command-line tool prints. Nothing
// of it is written by hand, so Calc, the tool and the Excel add-in cannot
// drift apart.
//
//   belvane_calc_generate OUTPUT_DIR
//
// writes OUTPUT_DIR/belvane.idl, OUTPUT_DIR/CalcAddIns.xcu,
// OUTPUT_DIR/calc_functions.inc and, for the tests and the bond blotter,
// OUTPUT_DIR/functions.tsv, OUTPUT_DIR/wizard.tsv and OUTPUT_DIR/codes.tsv.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "calc_names.h"
#include "codes.h"
#include "host/registration.h"
#include "registry.h"

namespace {

struct Argument {
  std::string display;     // as the registration table writes it, trimmed
  std::string identifier;  // the same made a UNO and C++ identifier
  char type;               // B (number), I (16-bit integer) or K (range)
  std::string description;  // shown by the Function Wizard under the argument
  bool date;                // holds a date (a number, or a text read as a date)
};

struct Function {
  std::string name;
  char result;  // B (one number) or K (an array)
  std::vector<Argument> arguments;
  std::string category;
  std::string help;
};

// The hidden argument through which Calc passes the calling document.
constexpr char kDocumentArgument[] = "Document";

std::string Trim(const std::string &text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// "Time&CF Array" -> "Time_CF_Array": letters and digits kept, every run of
// anything else one underscore, none at either end.
std::string Identifier(const std::string &display) {
  std::string id;
  for (char c : display) {
    const bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (word)
      id += c;
    else if (!id.empty() && id.back() != '_')
      id += '_';
  }
  while (!id.empty() && id.back() == '_') id.pop_back();
  return id;
}

// The longest argument description written. Calc's Function Wizard shows an
// argument's description in two lines under its name, about 75 characters
// each at the dialog's default size, and cuts off the rest; so every
// description is kept to what two such lines hold.
constexpr std::size_t kMaxDescription = 150;

// Characters shown, not bytes: a UTF-8 text's count of non-continuation bytes.
std::size_t Shown(const std::string &text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A code meaning in short form: the text before the first of a colon, a
// semicolon, a parenthesis or a trailing unit (", %", ", per ...", ",
// years"): "clean price: price without accrued interest, ..." -> "clean
// price", "30/360 (bond basis): ..." -> "30/360", "semi-annual yield, %" ->
// "semi-annual yield". A parenthesis that opens the meaning is kept.
std::string ShortMeaning(const std::string &meaning) {
  std::size_t end = meaning.size();
  for (const char *marker : {":", ";", " (", ", %", ", per ", ", years"}) {
    const auto at = meaning.find(marker);
    if (at != std::string::npos && at > 0) end = std::min(end, at);
  }
  return Trim(meaning.substr(0, end));
}

// What a code table is about, in short form: its title without the leading
// argument name and without what follows a semicolon or a line break
// ("RET_TYPE: the result a single-value bond function returns; ..." -> "the
// result a single-value bond function returns").
std::string ShortTitle(const CodeTable &table) {
  std::string title = table.title;
  const auto colon = title.find(": ");
  if (colon != std::string::npos) title = title.substr(colon + 2);
  const auto end = title.find_first_of(";\n");
  return Trim(end == std::string::npos ? title : title.substr(0, end));
}

// The description of a coded argument: every code with its meaning in short
// form, comma-separated unless a code or a meaning holds a comma itself, and
// in front what the codes select where that still fits. A list too long for
// the Wizard keeps its first codes, then "…" and the status code where the
// table has one ("0 AIBD yield, 1 semi-annual yield, …, 27 status").
std::string CodeList(const CodeTable &table) {
  std::vector<std::string> items;
  bool comma = false;
  std::size_t status = table.rows.size();
  for (const CodeMeaning &row : table.rows) {
    const std::string meaning = ShortMeaning(row.meaning);
    if (meaning == "status") status = items.size();
    items.push_back(row.code + " " + meaning);
    comma = comma || items.back().find(',') != std::string::npos;
  }
  const std::string separator = comma ? "; " : ", ";
  std::string all;
  for (std::size_t i = 0; i < items.size(); ++i) all += (i ? separator : "") + items[i];
  const std::string titled = ShortTitle(table) + ": " + all;
  if (Shown(titled) <= kMaxDescription) return titled;
  if (Shown(all) <= kMaxDescription) return all;
  const std::string tail =
      separator + "\u2026" + (status < items.size() ? separator + items[status] : std::string());
  std::string out;
  for (std::size_t i = 0; i < items.size() && i != status; ++i) {
    const std::string next = (i ? separator : "") + items[i];
    if (Shown(out) + Shown(next) + Shown(tail) > kMaxDescription) break;
    out += next;
  }
  return out + tail;
}

// The Function Wizard's text for argument `index` of `info`: the code list
// of a coded argument, else the unit or form the tool describes it by.
std::string ArgumentHelp(const FunctionInfo &info, std::size_t index) {
  if (const CodeTable *table = CodeTableFor(info, index)) return CodeList(*table);
  return ArgumentDescription(info, index);
}

bool ReadTable(std::vector<Function> &functions) {
  for (int row = 0; row < RegistrationRowCount(); ++row) {
    Function f;
    f.name = RegistrationText(row, RC_PROCEDURE);
    const std::string types = RegistrationText(row, RC_TYPE_TEXT);
    f.category = RegistrationText(row, RC_CATEGORY);
    f.help = RegistrationText(row, RC_FUNCTION_HELP);
    if (types.empty() || (types[0] != 'B' && types[0] != 'K')) {
      std::fprintf(stderr, "%s: result type '%s' has no Calc form\n", f.name.c_str(), types.c_str());
      return false;
    }
    f.result = types[0];
    std::stringstream names(RegistrationText(row, RC_ARGUMENT_TEXT));
    std::string name;
    std::size_t k = 1;
    while (std::getline(names, name, ',')) {
      if (k >= types.size()) break;
      Argument a{Trim(name), Identifier(name), types[k++], "", IsDateArgument(name)};
      if (a.identifier.empty() || a.identifier == kDocumentArgument ||
          (a.type != 'B' && a.type != 'I' && a.type != 'K')) {
        std::fprintf(stderr, "%s: argument '%s' of type %c has no Calc form\n", f.name.c_str(),
                     name.c_str(), a.type);
        return false;
      }
      f.arguments.push_back(a);
    }
    if (f.arguments.size() + 1 != types.size()) {
      std::fprintf(stderr, "%s: %zu argument names for type text %s\n", f.name.c_str(),
                   f.arguments.size(), types.c_str());
      return false;
    }
    const FunctionInfo *info = FindFunction(f.name);
    if (info == nullptr || info->arguments.size() != f.arguments.size()) {
      std::fprintf(stderr, "%s: not read alike by the tool's registry\n", f.name.c_str());
      return false;
    }
    for (std::size_t i = 0; i < f.arguments.size(); ++i) {
      Argument &a = f.arguments[i];
      a.description = ArgumentHelp(*info, i);
      if (a.description.empty() || Shown(a.description) > kMaxDescription ||
          a.description.find_first_of("\t\n") != std::string::npos) {
        std::fprintf(stderr, "%s: the description of %s (%zu characters) is empty, longer than %zu or "
                     "holds a tab or line break\n", f.name.c_str(), a.display.c_str(),
                     Shown(a.description), kMaxDescription);
        return false;
      }
    }
    for (std::size_t i = 0; i < f.arguments.size(); ++i)
      for (std::size_t j = 0; j < i; ++j)
        if (f.arguments[i].identifier == f.arguments[j].identifier) {
          std::fprintf(stderr, "%s: two arguments named %s\n", f.name.c_str(),
                       f.arguments[i].identifier.c_str());
          return false;
        }
    functions.push_back(f);
  }
  return true;
}

std::string Xml(const std::string &text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Every argument is a UNO "any": Calc then lets each be left off, and hands
// over a blank cell, a number or a range as it stands, so that the methods
// can give each the meaning it has in the Excel add-in. A first, hidden
// argument of type XPropertySet is filled by Calc with the calling
// document's properties, where the methods read its date system.
std::string Idl(const std::vector<Function> &functions) {
  std::ostringstream out;
  out << "// Generated from the add-in's registration table by belvane_calc_generate.\n"
      << "module org { module belvane { module calc {\n"
      << "interface XFunctions {\n";
  for (const Function &f : functions) {
    out << "    " << (f.result == 'K' ? "sequence< sequence< double > >" : "double") << " "
        << f.name << "([in] com::sun::star::beans::XPropertySet " << kDocumentArgument;
    for (const Argument &a : f.arguments) out << ", [in] any " << a.identifier;
    out << ") raises (com::sun::star::lang::IllegalArgumentException);\n";
  }
  out << "};\n}; }; };\n";
  return out.str();
}

void Value(std::ostringstream &out, const char *indent, const char *prop, const std::string &text,
           bool localized) {
  out << indent << "<prop oor:name=\"" << prop << "\" oor:type=\"xs:string\">"
      << (localized ? "<value xml:lang=\"en-US\">" : "<value>") << Xml(text) << "</value></prop>\n";
}

// Calc's Function Wizard has a fixed list of categories; a category name it
// does not know (as both of the table's are) files the function under
// "Add-In". The table's names are written all the same, so that the
// configuration says what the table says.
std::string Xcu(const std::vector<Function> &functions) {
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<!-- Generated from the add-in's registration table by belvane_calc_generate. -->\n"
      << "<oor:component-data xmlns:oor=\"http://openoffice.org/2001/registry\" "
         "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" oor:name=\"CalcAddIns\" "
         "oor:package=\"org.openoffice.Office\">\n"
      << " <node oor:name=\"AddInInfo\">\n"
      << "  <node oor:name=\"" << kCalcServiceName << "\" oor:op=\"replace\">\n"
      << "   <node oor:name=\"AddInFunctions\">\n";
  for (const Function &f : functions) {
    out << "    <node oor:name=\"" << f.name << "\" oor:op=\"replace\">\n";
    Value(out, "     ", "DisplayName", f.name, true);
    Value(out, "     ", "Description", f.help, true);
    Value(out, "     ", "Category", f.category, false);
    Value(out, "     ", "CategoryDisplayName", f.category, true);
    // The name Excel's file formats carry for the call; Calc writes it in
    // place of its own long name where its filter applies compatibility
    // names, and recognises it on import there.
    Value(out, "     ", "CompatibilityName", f.name, true);
    out << "     <node oor:name=\"Parameters\">\n";
    for (const Argument &a : f.arguments) {
      out << "      <node oor:name=\"" << a.identifier << "\" oor:op=\"replace\">\n";
      Value(out, "       ", "DisplayName", a.display, true);
      Value(out, "       ", "Description", a.description, true);
      out << "      </node>\n";
    }
    out << "     </node>\n    </node>\n";
  }
  out << "   </node>\n  </node>\n </node>\n</oor:component-data>\n";
  return out.str();
}

// One member function per worksheet function, to be included in the
// component's class: each argument converted as its type letter says, then
// the library's exported function called as the Excel add-in would call it.
std::string Methods(const std::vector<Function> &functions) {
  std::ostringstream out;
  out << "// Generated from the add-in's registration table by belvane_calc_generate.\n";
  for (const Function &f : functions) {
    const bool array = f.result == 'K';
    out << (array ? "css::uno::Sequence<css::uno::Sequence<double>>" : "double") << " SAL_CALL "
        << f.name << "(const css::uno::Reference<css::beans::XPropertySet> &" << kDocumentArgument;
    for (const Argument &a : f.arguments) out << ", const css::uno::Any &" << a.identifier;
    out << ") override {\n  RequireSerialDates(" << kDocumentArgument
        << ");\n  RangeStore ranges;\n  return " << (array ? "ToRows(" : "") << "::" << f.name << "(";
    // Positions count the method's parameters, the document first.
    for (std::size_t i = 0; i < f.arguments.size(); ++i) {
      const Argument &a = f.arguments[i];
      out << (i ? ",\n      " : "\n      ");
      switch (a.type) {
        case 'I': out << "ToInteger(" << a.identifier << ", " << i + 1 << ")"; break;
        case 'B':
          if (a.date)
            out << "ToDate(context_, " << kDocumentArgument << ", " << a.identifier << ", " << i + 1 << ")";
          else
            out << "ToNumber(" << a.identifier << ", " << i + 1 << ")";
          break;
        default: out << "ranges.ToArray(" << a.identifier << ", " << i + 1 << ")"; break;
      }
    }
    out << ")" << (array ? ")" : "") << ";\n}\n\n";
  }
  return out.str();
}

// The table as the tests read it: one line a function, tab-separated: name,
// type text, category, help text, then the argument names.
std::string Table(const std::vector<Function> &functions) {
  std::ostringstream out;
  for (const Function &f : functions) {
    out << f.name << '\t' << f.result;
    for (const Argument &a : f.arguments) out << a.type;
    out << '\t' << f.category << '\t' << f.help;
    for (const Argument &a : f.arguments) out << '\t' << a.display;
    out << '\n';
  }
  return out.str();
}

// What the Function Wizard shows under each argument, as the tests read it:
// one line an argument, tab-separated: function, argument name, description.
std::string WizardTable(const std::vector<Function> &functions) {
  std::ostringstream out;
  for (const Function &f : functions)
    for (const Argument &a : f.arguments) out << f.name << '\t' << a.display << '\t' << a.description << '\n';
  return out.str();
}

// Every code table in full, as the bond blotter's drop-downs read them: one
// line a code, tab-separated: the argument, the code, its meaning in short
// form.
std::string CodesTable() {
  std::ostringstream out;
  for (const CodeTable &table : CodeTables())
    for (const CodeMeaning &row : table.rows)
      out << table.argument << '\t' << row.code << '\t' << ShortMeaning(row.meaning) << '\n';
  return out.str();
}

bool WriteFile(const std::string &path, const std::string &content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
    return 2;
  }
  std::vector<Function> functions;
  if (!ReadTable(functions)) return 1;
  const std::string dir = argv[1];
  const bool ok = WriteFile(dir + "/belvane.idl", Idl(functions)) &&
                  WriteFile(dir + "/CalcAddIns.xcu", Xcu(functions)) &&
                  WriteFile(dir + "/calc_functions.inc", Methods(functions)) &&
                  WriteFile(dir + "/functions.tsv", Table(functions)) &&
                  WriteFile(dir + "/wizard.tsv", WizardTable(functions)) &&
                  WriteFile(dir + "/codes.tsv", CodesTable());
  return ok ? 0 : 1;
}
