// The shipped page's script: the workbench, started.
import { start } from './main.js';

start();
