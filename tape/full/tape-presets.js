/* Verdel Tape's factory presets for the page: the same programs as the plug-in's (FactoryPresets.cpp,
   which a test holds this list against), each setting by id in its own unit, options by index. A
   preset is complete: a setting it does not name takes its default. Leaves one object on window. */
(function () {
  'use strict';
  var PRESETS = [
    {"name": "Clean Studio 15 ips NAB", "values": {}},
    {"name": "Mastering 30 ips IEC", "values": {"machine": 1, "speed": 2, "eq": 1, "input": 0, "sat": 35,
      "wow": 40, "flutter": 40, "bump": 80, "high": 60, "hiss": -10}},
    {"name": "Valve Deck Driven", "values": {"machine": 2, "speed": 1, "input": 9, "sat": 75, "bias": 90,
      "wow": 120, "flutter": 120, "bump": 140, "high": 130}},
    {"name": "Cassette 1\u215e ips Worn", "values": {"machine": 3, "speed": 0, "eq": 1, "input": 4, "sat": 60,
      "bias": 80, "wow": 250, "flutter": 220, "width": 50, "high": 200, "hiss": 6, "drop": 15, "xtalk": -40,
      "print": -50}},
    {"name": "Lo-Fi Dropouts and Hiss", "values": {"machine": 3, "speed": 0, "input": 6, "sat": 70,
      "wow": 320, "flutter": 300, "width": 70, "high": 260, "hiss": 18, "hum": -62, "drop": 70, "xtalk": -32}},
    {"name": "Tape Stop Effect", "values": {"stoptime": 1.6, "wow": 80, "flutter": 80}},
    {"name": "Warm Bus Glue", "values": {"input": 5, "sat": 58, "bump": 125, "wow": 50, "flutter": 50,
      "hiss": -12}},
    {"name": "Print-Through Echo 7.5 ips", "values": {"speed": 0, "print": -34, "xtalk": -32, "hiss": 3,
      "wow": 140, "flutter": 120}}
  ];
  if (typeof module === 'object' && module.exports) module.exports = PRESETS;
  else window.VerdelTapePresets = PRESETS;
})();
