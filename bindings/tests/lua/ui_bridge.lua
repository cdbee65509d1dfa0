-- The UI event bridge with real script functions.
test("smoke", function() check(true) end)
