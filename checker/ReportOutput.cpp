/*
 * Turns one finished CheckReport into either JSON or plain text and writes it to the caller's
 * stream without changing the report. The JSON side is built from small helpers that each return a
 * complete JSON value as a string, so lists and objects nest by concatenation, and the writer puts
 * the pieces out in a fixed order. The text side prints findings first, tallying them as it goes,
 * then modes, the unit's rehearsal, selections and the totals. Both take the exit code from the
 * report itself, so they agree on it.
 */
#include "checker/ReportOutput.hpp"

#include <cmath>
#include <cstdio>
#include <string>

#include "checker/CheckContext.hpp"

namespace checker {
namespace {

const char* severityName(Severity level) { return level == Severity::Error ? "error" : "warning"; }

std::string jsonText(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, a byte above 127 is negative; without this cast it would print as a
    // long run of f digits instead of two.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte > 0x7e) {
      // Six characters and the terminator fit, because a byte needs at most two of the four hex
      // digits.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(byte));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// JSON has no notation for NaN or infinity, so null stands for them.
std::string jsonNumber(double value) { return std::isfinite(value) ? NumberText(value) : "null"; }

// The item callback must return a finished JSON value as std::string, as it is joined without
// further quoting or escaping. An empty list gives [].
template <typename T, typename F>
std::string jsonList(const std::vector<T>& items, F&& item) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", " : "") + item(items[i]);
  return out + "]";
}

std::string numbers(const std::vector<double>& values) {
  return jsonList(values, [](double v) { return jsonNumber(v); });
}

std::string pointValuesJson(const PointValues& v) {
  return "{\"x\": " + jsonNumber(v.X) + ", \"y\": " + jsonNumber(v.Y) +
         ", \"supply_temp\": " + jsonNumber(v.SupplyTemp) +
         ", \"supply_rh\": " + jsonNumber(v.SupplyRelHum) +
         ", \"power_w\": " + jsonNumber(v.Power) + "}";
}

// The branch must be chosen at compile time: std::to_string does not accept a string, so a plain
// if would not compile for text values. It suits integers; a double would get six fixed decimals,
// and NaN would come out as invalid JSON.
template <typename T>
std::string optionalJson(const std::optional<T>& value) {
  if (!value) return "null";
  if constexpr (std::is_same_v<T, std::string>) {
    return jsonText(*value);
  } else {
    return std::to_string(*value);
  }
}

// The corner lists are written in full even when they are short or unequal, so a refused region
// can still be looked at. The grid size is given as a number as well as through the points
// themselves.
std::string modeJson(const ModeSummary& m) {
  std::string out = "{\"mode\": " + std::to_string(m.Mode) + ", \"name\": " + jsonText(m.Name) +
                    ", \"x_key\": " + jsonText(m.XKey) + ", \"x_line\": " + optionalJson(m.XLine) +
                    ", \"y_key\": " + jsonText(m.YKey) + ", \"y_line\": " + optionalJson(m.YLine) +
                    ", \"corners_x\": " + numbers(m.CornersX) +
                    ", \"corners_y\": " + numbers(m.CornersY) +
                    ", \"tessellation_error\": " + std::to_string(m.TessellationError) +
                    ", \"capacity\": " + std::to_string(m.Capacity) +
                    ", \"grid_points\": " + std::to_string(m.Points.size()) +
                    ", \"visited_points\": " + std::to_string(m.VisitedPoints) + ", \"curves\": [";
  // A missing curve is written as null instead of being left out, so the index in the list still
  // tells which output the curve belongs to.
  for (std::size_t i = 0; i < m.Curves.size(); ++i) {
    out += (i ? ", " : "") + (m.Curves[i] ? numbers(*m.Curves[i]) : std::string("null"));
  }
  out += "], \"rated_at_corners\": " + jsonList(m.RatedAtCorners, pointValuesJson);
  out += ", \"points\": " + jsonList(m.Points, [](const std::array<double, 2>& p) {
           return "[" + jsonNumber(p[0]) + ", " + jsonNumber(p[1]) + "]";
         });
  return out + "}";
}

}  // namespace

void WriteJsonReport(std::ostream& out, const CheckReport& report) {
  const AirCondition& r = kRatingCondition;
  const UnitRehearsal& u = report.Unit;
  out << "{\"file\": " << jsonText(report.File) << ",\n \"findings\": [";
  // The separator is written before each element but the first, which leaves no trailing comma;
  // JSON would not allow one.
  for (std::size_t i = 0; i < report.Findings.size(); ++i) {
    const Finding& f = report.Findings[i];
    out << (i ? ",\n  " : "\n  ") << "{\"severity\": \"" << severityName(f.Level)
        << "\", \"line\": " << optionalJson(f.Line) << ", \"key\": " << optionalJson(f.Key)
        << ", \"mode\": " << optionalJson(f.Mode) << ", \"code\": " << jsonText(f.Code)
        << ", \"message\": " << jsonText(f.Message) << "}";
  }
  const UnitRule& rule = report.Rule;
  // The optional temperature goes through jsonNumber instead of optionalJson, so it keeps the
  // number format of its neighbours and a non-finite value turns into null.
  out << "],\n \"rule\": {\"min_supply_air_temp\": " << jsonNumber(rule.MinSupplyAirTemp)
      << ", \"air_specific_heat\": " << jsonNumber(rule.AirSpecificHeat)
      << ", \"standard_pressure_kpa\": " << jsonNumber(rule.StandardPressure)
      << ", \"rated_supply_air_temp\": "
      << (rule.RatedSupplyAirTemp ? jsonNumber(*rule.RatedSupplyAirTemp) : std::string("null"))
      << ", \"rated_mixed_air_temp\": " << jsonNumber(rule.RatedMixedAirTemp) << "}";
  out << ",\n \"rating_condition\": {\"outdoor_temp\": " << jsonNumber(r.OutdoorTemp)
      << ", \"outdoor_w\": " << jsonNumber(r.OutdoorHumidityRatio)
      << ", \"return_temp\": " << jsonNumber(r.ReturnTemp)
      << ", \"return_w\": " << jsonNumber(r.ReturnHumidityRatio) << "},\n \"modes\": [";
  for (std::size_t i = 0; i < report.Modes.size(); ++i) {
    out << (i ? ",\n  " : "\n  ") << modeJson(report.Modes[i]);
  }
  const SelectionRequest& q = report.State;
  // The state mixes two sources: temperatures, relative humidities and flows come from the
  // request, while the two humidity ratios are held by the report.
  out << "],\n \"state\": {\"outdoor_temp\": " << jsonNumber(q.OutdoorTemp)
      << ", \"outdoor_rh\": " << jsonNumber(q.OutdoorRelHum)
      << ", \"outdoor_w\": " << jsonNumber(report.OutdoorHumidityRatio)
      << ", \"return_temp\": " << jsonNumber(q.ReturnTemp)
      << ", \"return_rh\": " << jsonNumber(q.ReturnRelHum)
      << ", \"return_w\": " << jsonNumber(report.ReturnHumidityRatio)
      << ", \"design_flow\": " << jsonNumber(q.DesignFlow)
      << ", \"min_ventilation\": " << jsonNumber(q.MinVentilation)
      << "},\n \"selections\": " << jsonList(report.Selections, [](const Selection& s) {
           // The sensible heat keeps its own sign here, whereas the text report prints it negated.
           // Power is in kW, unlike the corner values above, which are in W.
           return "{\"load_w\": " + jsonNumber(s.Load) + ", \"mode\": " + std::to_string(s.Mode) +
                  ", \"x\": " + jsonNumber(s.X) + ", \"y\": " + jsonNumber(s.Y) +
                  ", \"qsensible_w\": " + jsonNumber(s.QSensible) +
                  ", \"supply_temp\": " + jsonNumber(s.SupplyTemp) +
                  ", \"power_kw\": " + jsonNumber(s.Power) +
                  ", \"load_met\": " + (s.LoadMet ? "true" : "false") + "}";
         });
  out << ",\n \"unit\": {\"initialization_texts\": " << jsonList(u.InitializationTexts, jsonText)
      << ", \"initialization_waits_ms\": "
      << jsonList(u.InitializationWaits, [](long long w) { return std::to_string(w); })
      << ", \"modes_tessellated\": " << u.ModesTessellated << ", \"points_per_mode\": "
      << jsonList(u.PointsPerMode, [](long long n) { return std::to_string(n); })
      << ", \"first_step_texts\": " << jsonList(u.FirstStepTexts, jsonText)
      << ", \"first_step_waits\": " << u.FirstStepWaits
      << ", \"first_step_mode\": " << u.FirstStepMode
      << ", \"first_step_qsensible_w\": " << jsonNumber(u.FirstStepQSensible)
      << ", \"first_step_power_kw\": " << jsonNumber(u.FirstStepPower)
      << "},\n \"exit_code\": " << report.ExitCode() << "}\n";
}

// The per-mode and per-selection lines are meant for reading, so values are rounded there; the
// JSON report carries them through NumberText instead.
void WriteTextReport(std::ostream& out, const CheckReport& report) {
  std::size_t errors = 0, warnings = 0;
  for (const Finding& f : report.Findings) {
    (f.Level == Severity::Error ? errors : warnings) += 1;
    // A finding without a line shows a dash, which keeps the colon-separated fields in place; the
    // key and mode are simply left out when absent.
    out << report.File << ":" << (f.Line ? std::to_string(*f.Line) : std::string("-")) << ": "
        << severityName(f.Level) << " [" << f.Code << "]";
    if (f.Key) out << " " << *f.Key;
    if (f.Mode) out << " (mode " << *f.Mode << ")";
    out << ": " << f.Message << "\n";
  }
  for (const ModeSummary& m : report.Modes) {
    out << "\nmode " << m.Mode << " \"" << m.Name << "\": " << m.XKey << " line "
        << (m.XLine ? std::to_string(*m.XLine) : "-") << ", " << m.YKey << " line "
        << (m.YLine ? std::to_string(*m.YLine) : "-") << "\n  corners (X, Y):";
    // Only complete pairs are printed: with 4 X and 3 Y values, three corners appear.
    for (std::size_t i = 0; i < m.CornersX.size() && i < m.CornersY.size(); ++i) {
      out << " (" << NumberText(m.CornersX[i]) << ", " << NumberText(m.CornersY[i]) << ")";
    }
    if (m.TessellationError != 0) {
      out << "\n  grid: refused, error number " << m.TessellationError << "\n";
    } else {
      out << "\n  grid: " << m.Points.size() << " points (capacity " << m.Capacity << "), "
          << m.VisitedPoints << " visited by the selection\n";
    }
    // The heading is printed only when there are corner values to follow it.
    if (!m.RatedAtCorners.empty()) {
      out << "  at the unit's rated-supply point (outdoor 37.78 degC, return 25.56 degC; not the AHRI rating point):\n";
      for (const PointValues& v : m.RatedAtCorners) {
        char line[200];
        // snprintf cuts an overlong line to the buffer size instead of writing past it.
        std::snprintf(line, sizeof line,
                      "    corner (%g, %g): supply %.2f degC, %.1f %%, power %.0f W\n", v.X, v.Y,
                      v.SupplyTemp, v.SupplyRelHum, v.Power);
        out << line;
      }
    }
  }
  const UnitRehearsal& u = report.Unit;
  // The waits are in milliseconds and the division by 1000 drops the remainder, so 2500 ms is
  // shown as 2 s.
  long long waited = 0;
  for (const long long w : u.InitializationWaits) waited += w;
  out << "\nthe unit on this file: initialising pauses " << u.InitializationWaits.size()
      << " time(s), " << waited / 1000 << " s in all; " << u.ModesTessellated
      << " mode(s) tessellated; its first full-model step at a 50 kW load pauses "
      << u.FirstStepWaits << " time(s) and chooses mode " << u.FirstStepMode << "\n";
  // Shows a line break as the two characters \n, so one text written by the unit stays on one line
  // of the report. Quotes and backslashes are left as they are; unlike jsonText this is for the
  // eye and not for parsing back.
  const auto quoted = [](const std::string& text) {
    std::string out;
    for (const char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
    return "\"" + out + "\"";
  };
  for (const std::string& text : u.InitializationTexts) {
    out << "  while initialising it writes " << quoted(text) << "\n";
  }
  for (const std::string& text : u.FirstStepTexts) {
    out << "  in its first step it writes " << quoted(text) << "\n";
  }
  for (const Selection& s : report.Selections) {
    char line[240];
    // Cooling is held as negative sensible heat, so the sign is turned for display: -50000 reads
    // as 50000 W of cooling. The load is in W and the power in kW, and a selection that falls
    // short of the load is marked at the end.
    std::snprintf(line, sizeof line,
                  "at a load of %.0f W (outdoor %g degC / %g %%, return %g degC / %g %%) the unit "
                  "selects mode %d at X %.3f, Y %.3f: %.0f W of cooling for %.2f kW%s\n",
                  s.Load, report.State.OutdoorTemp, report.State.OutdoorRelHum,
                  report.State.ReturnTemp, report.State.ReturnRelHum, s.Mode, s.X, s.Y,
                  -s.QSensible, s.Power, s.LoadMet ? "" : " (load not met)");
    out << line;
  }
  out << errors << " error(s), " << warnings << " warning(s); exit code " << report.ExitCode()
      << "\n";
}

}  // namespace checker
