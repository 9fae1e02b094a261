// Writes what Calc needs to know about the worksheet functions, from the
// add-in's registration table: the UNO interface (IDL), the add-in
// configuration (names, help texts, argument names and categories shown by
// the Function Wizard) and the C++ methods that forward each call to the
// library. Nothing of it is written by hand, so Calc and the Excel add-in
// cannot drift apart.
//
//   belvane_calc_generate OUTPUT_DIR
//
// writes OUTPUT_DIR/belvane.idl, OUTPUT_DIR/CalcAddIns.xcu,
// OUTPUT_DIR/calc_functions.inc and, for the tests, OUTPUT_DIR/functions.tsv.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "calc_names.h"
#include "host/registration.h"

namespace {

struct Argument {
  std::string display;     // as the registration table writes it, trimmed
  std::string identifier;  // the same made a UNO and C++ identifier
  char type;               // B (number), I (16-bit integer) or K (range)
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
      Argument a{Trim(name), Identifier(name), types[k++]};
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
    out << "     <node oor:name=\"Parameters\">\n";
    for (const Argument &a : f.arguments) {
      out << "      <node oor:name=\"" << a.identifier << "\" oor:op=\"replace\">\n";
      Value(out, "       ", "DisplayName", a.display, true);
      Value(out, "       ", "Description", "", true);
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
        case 'B': out << "ToNumber(" << a.identifier << ", " << i + 1 << ")"; break;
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
                  WriteFile(dir + "/functions.tsv", Table(functions));
  return ok ? 0 : 1;
}
