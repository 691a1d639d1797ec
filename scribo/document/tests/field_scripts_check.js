// Runs the field scripts that Fields_test writes, under node with stub viewer objects.
// usage: node field_scripts_check.js SCRIPTS.json PLACEHOLDER PATTERN
// SCRIPTS.json is the output of fields_dump.py FILE scripts. Prints one line per case
// ("name: result"); a script that does not compile or throws ends the run with an error.
'use strict';
const fs = require('fs');
const vm = require('vm');

const scripts = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const placeholder = process.argv[3];
const pattern = process.argv[4];
const black = ['RGB', 0, 0, 0];
const grey = ['RGB', 0.5, 0.5, 0.5];

function run(field, key, target, extra) {
  const script = (scripts[field] || {})[key];
  if (script === undefined) throw new Error('no ' + key + ' script on ' + field);
  const event = Object.assign({target: target, rc: true, value: target.value, change: ''},
                              extra || {});
  const sandbox = {
    event: event,
    color: {convert: (c) => c.slice()},
    AFSpecial_KeystrokeEx: (p) => { sandbox.special = p; },
  };
  vm.runInNewContext(script, sandbox, {timeout: 1000});
  return sandbox;
}

function line(name, value) { console.log(name + ': ' + value); }

let target = {value: '', textColor: black};
let box = run('Hint', 'Bl', target);
line('blur empty value', target.value);
line('blur empty colour', target.textColor.join(' '));
line('blur ran injected code', typeof box.ran);
box = run('Hint', 'Fo', target);
line('focus on placeholder clears', JSON.stringify(target.value));
line('focus colour', target.textColor.join(' '));
target = {value: placeholder, textColor: black};
run('Hint', 'Fo', target);
line('focus on real text keeps it', target.value === placeholder);

for (const value of ['a"b1', 'a"b', 'x' + pattern]) {
  box = run('Regex', 'V', {value: value, textColor: black}, {value: value});
  line('regex ' + JSON.stringify(value), box.event.rc);
}
box = run('Regex', 'V', {value: 'a"b1', textColor: grey}, {value: 'zzz'});
line('regex while placeholder shows', box.event.rc);

for (const change of ['123', '1a']) {
  box = run('Digits', 'K', {value: '', textColor: black}, {change: change});
  line('digits keystroke ' + change, box.event.rc);
}
box = run('Digits', 'V', {value: '12-', textColor: black}, {value: '12-'});
line('digits value 12-', box.event.rc);
for (const value of ['abba', 'abc']) {
  box = run('Symbols', 'V', {value: value, textColor: black}, {value: value});
  line('symbols value ' + value, box.event.rc);
}

box = run('Phone', 'K', {value: '', textColor: black});
line('special format', box.special);

target = {value: placeholder, textColor: black};
run('Pick', 'Bl', target);
line('combo blur on placeholder', target.textColor.join(' '));
box = run('Pick', 'K', {value: '', textColor: grey}, {value: 'Red'});
line('combo keystroke real value', box.event.target.textColor.join(' '));
run('Pick', 'Fo', target);
line('combo focus', target.textColor.join(' '));
