#!/bin/sh
# The duplicate-symbol check must fail on an archive where one function is
# defined in two objects, and name that function; a check that passes there
# would pass whatever the application's libraries hold.
#
#   expect_duplicate_caught.sh <check script> <nm> <archive with the planted pair>
set -u
check=$1
nm_tool=$2
archive=$3
out=$(sh "$check" "$nm_tool" "$archive" 2>&1)
status=$?
if [ "$status" -ne 1 ]; then
    echo "the check ended with $status on the planted duplicate (1 expected):" >&2
    echo "$out" >&2
    exit 1
fi
case "$out" in
*"casoru_planted::plantedTwice()"*)
    echo "the planted duplicate was caught"
    exit 0
    ;;
esac
echo "the check failed without naming the planted function:" >&2
echo "$out" >&2
exit 1
