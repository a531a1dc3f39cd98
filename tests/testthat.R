library(testthat)
library(talvo)

test_check("talvo")
