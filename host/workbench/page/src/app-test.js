// The tests' page script: the shipped page with the test probe
// (window.vokWorkbench), served by the tests in place of app.js.
import { start } from './main.js';
import { installProbe } from './probe.js';

installProbe(start());
