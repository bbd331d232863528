// Validates a glTF binary file with the Khronos validator: node gltf_validate.js VALIDATOR_MODULE FILE.
// Prints the counts and every message; exits 0 without errors, 1 with errors, 2 when the validator fails.
const fs = require('fs');
const validator = require(process.argv[2]);
const bytes = new Uint8Array(fs.readFileSync(process.argv[3]));
validator.validateBytes(bytes).then((report) => {
  const i = report.issues;
  console.log(`errors: ${i.numErrors} warnings: ${i.numWarnings} infos: ${i.numInfos} hints: ${i.numHints}`);
  for (const m of i.messages) console.log(`${m.severity} ${m.code} ${m.pointer || ''} ${m.message}`);
  process.exit(i.numErrors === 0 ? 0 : 1);
}, (error) => { console.error(error); process.exit(2); });
