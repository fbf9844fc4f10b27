function f = sphere_columns(X)
% SPHERE_COLUMNS  Vectorised fitness of vectorized_example: one value per column of X.
  global column_calls
  column_calls = column_calls + 1;
  f = sum((X - 0.25) .^ 2, 1);
end
