"""Checks a qel-bench result file against the schema: check_schema.py SCHEMA RESULT."""
import json
import sys

import jsonschema

with open(sys.argv[1]) as f:
    schema = json.load(f)
with open(sys.argv[2]) as f:
    result = json.load(f)
jsonschema.Draft7Validator.check_schema(schema)
try:
    jsonschema.validate(result, schema, cls=jsonschema.Draft7Validator)
except jsonschema.ValidationError as error:
    print(f"{sys.argv[2]}: {error.message} at {list(error.absolute_path)}")
    sys.exit(1)
